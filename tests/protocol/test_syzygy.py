"""Syzygy tablebases in real use: the options, the root moves the tables keep (checked
against Debian's fathom command as the referee), tbhits, the scores shown, and bad folders
and files (a damaged table, a folder mistyped), which must be left out without a crash.

Needs an engine built with the (checked) probing library and the fathom command
(package fathom, or the file named by SORRELWICK_FATHOM); the tests skip otherwise. Under
wine (SORRELWICK_UNDER_WINE) the engine is given its folders as Windows names them: drive
letters, backslashes or slashes, ";" between folders.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
from search_lines import pv_lines, prepare, search

TABLES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "syzygy"))
UNDER_WINE = bool(os.environ.get("SORRELWICK_UNDER_WINE"))
SEP = ";" if UNDER_WINE else ":"


def native(path, slash="\\"):
    """A folder as the engine's system names it: under wine the Unix root is drive Z:."""
    if not UNDER_WINE:
        return path
    return ("Z:" + path if os.path.isabs(path) else path).replace("/", slash)


FATHOM = os.environ.get("SORRELWICK_FATHOM", "/usr/games/fathom")
LOADED = re.compile(r"^info string Syzygy: (\d+) WDL and (\d+) DTZ tables, up to (\d+) men$")
TBHITS = re.compile(r" tbhits (\d+)")
MIRROR = {"Win": "Loss", "Loss": "Win", "Draw": "Draw", "CursedWin": "BlessedLoss", "BlessedLoss": "CursedWin"}

# (name, FEN, the referee's outcome for the side to move). Each has moves that throw the
# outcome away: the search must play one that keeps it.
ROOTS = [
    ("won", "8/8/3k4/8/8/8/1P6/K7 w - - 0 1", "Win"),
    ("drawn", "8/4k3/8/4P3/4K3/8/8/8 b - - 0 1", "Draw"),
    ("lost", "8/8/8/8/8/8/8/3QK2k b - - 0 1", "Loss"),
    ("cursed", "3K3k/6R1/8/8/3B4/8/3r4/8 w - - 0 1", "CursedWin"),
    ("en passant win", "8/1K6/8/1Pp5/8/4k3/8/8 w - c6 0 1", "Win"),
    ("en passant draw", "1K6/8/1k6/3Pp3/8/8/8/8 w - e6 0 1", "Draw"),
    ("under-promotion", "8/k1P5/8/K7/8/8/8/8 w - - 0 1", "Win"),
]
UNDER_PROMOTION = "8/k1P5/8/K7/8/8/8/8 w - - 0 1"
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10"


def referee_outcome(fen):
    out = subprocess.run([FATHOM, f"--path={TABLES}", fen], capture_output=True, text=True, timeout=30).stdout
    match = re.search(r'^\[WDL "(\w+)"\]$', out, re.M)
    if match is None:
        raise AssertionError(f"the referee gave no outcome for {fen}:\n{out}")
    return match.group(1)


def square(text):
    return ord(text[0]) - ord("a"), int(text[1]) - 1


def play(fen, move):
    """The FEN after a move in long algebraic notation; enough for these endings (no
    castling rights)."""
    placement, side, _, ep, clock, number = fen.split()
    rows = []
    for row in placement.split("/"):
        cells = []
        for c in row:
            cells.extend(["."] * int(c) if c.isdigit() else [c])
        rows.append(cells)
    board = {(f, 7 - r): rows[r][f] for r in range(8) for f in range(8)}
    (ff, fr), (tf, tr) = square(move[0:2]), square(move[2:4])
    man = board[(ff, fr)]
    pawn = man in "Pp"
    capture = board[(tf, tr)] != "."
    if pawn and ep != "-" and (tf, tr) == square(ep):
        board[(tf, fr)] = "."
        capture = True
    board[(ff, fr)] = "."
    board[(tf, tr)] = (move[4].upper() if side == "w" else move[4]) if len(move) == 5 else man
    new_ep = "-"
    if pawn and abs(tr - fr) == 2:
        new_ep = "abcdefgh"[ff] + str((fr + tr) // 2 + 1)
    text = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            c = board[(f, r)]
            if c == ".":
                empty += 1
            else:
                row += (str(empty) if empty else "") + c
                empty = 0
        text.append(row + (str(empty) if empty else ""))
    clock = 0 if pawn or capture else int(clock) + 1
    return f"{'/'.join(text)} {'b' if side == 'w' else 'w'} - {new_ep} {clock} {number}"


@unittest.skipUnless(harness.SYZYGY_BUILT, "engine built without the Syzygy probing library")
class SyzygyCase(harness.EngineTestCase):
    def engine(self, *commands, path=native(TABLES)):
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1", *commands)
        if path is not None:
            engine.send(f"setoption name SyzygyPath value {path}")
        return engine

    def load(self, engine, path):
        """Sets SyzygyPath; returns the notes and the (WDL, DTZ, men) figures."""
        engine.send(f"setoption name SyzygyPath value {path}")
        engine.send("isready")
        lines = engine.read_until(r"^readyok$")
        summary = [m for m in (LOADED.match(line) for line in lines) if m]
        self.assertEqual(len(summary), 1, lines)
        notes = [line for line in lines if line.startswith("info string Syzygy: ") and not LOADED.match(line)]
        return notes, tuple(int(x) for x in summary[0].groups())


class OptionsTest(SyzygyCase):
    def test_listed_with_their_defaults_and_read(self):
        engine = self.engine(path=None)
        engine.send("uci")
        lines = engine.read_until(r"^uciok$")
        self.assertEqual(lines[-5:-1], harness.SYZYGY_LISTING)
        _, figures = self.load(engine, native(TABLES))
        self.assertEqual(figures, (10, 10, 5))
        # SyzygyProbeLimit 0 turns the tables off for the search and the root.
        prepare(engine, "setoption name SyzygyProbeLimit value 0", f"position fen {ROOTS[0][1]}")
        lines, _, _ = search(self, engine, "go depth 6")
        self.assertFalse(any(TBHITS.search(line) for line in lines))


@unittest.skipUnless(os.path.exists(FATHOM), "no fathom referee")
class RootTest(SyzygyCase):
    def check_keeps(self, threads, extra=()):
        for name, fen, outcome in ROOTS:
            with self.subTest(position=name, threads=threads, options=extra):
                self.assertEqual(referee_outcome(fen), outcome)
                engine = self.engine(f"setoption name Threads value {threads}", *extra)
                prepare(engine, f"position fen {fen}")
                lines, best, _ = search(self, engine, "go depth 8")
                after = play(fen, best.group("move"))
                self.assertEqual(referee_outcome(after), MIRROR[outcome], f"{best.group('move')} in {fen}")
                self.assertGreater(int(TBHITS.search(lines[-3]).group(1)), 0, lines[-3])
                engine.quit()

    def test_played_move_keeps_the_outcome_on_one_thread(self):
        self.check_keeps(1)

    def test_played_move_keeps_the_outcome_on_four_threads(self):
        self.check_keeps(4)

    def test_cursed_win_is_kept_with_the_fifty_move_rule_off(self):
        global ROOTS
        saved = ROOTS
        ROOTS = [root for root in saved if root[0] == "cursed"]
        try:
            self.check_keeps(1, ("setoption name Syzygy50MoveRule value false",))
        finally:
            ROOTS = saved

    def test_searchmoves_and_multipv_stay_within_the_kept_moves(self):
        engine = self.engine("setoption name MultiPV value 3", f"position fen {UNDER_PROMOTION}")
        lines, best, _ = search(self, engine, "go depth 6")
        self.assertEqual(best.group("move"), "c7c8r")
        self.assertEqual({m.group("pv").split()[0] for m in pv_lines(lines)}, {"c7c8r"})
        # Of the moves named, those the tables rank best: here two draws.
        lines, best, _ = search(self, engine, "go depth 6 searchmoves c7c8q a5b5")
        self.assertIn(best.group("move"), {"c7c8q", "a5b5"})
        lines, best, _ = search(self, engine, "go depth 6 searchmoves c7c8q c7c8r")
        self.assertEqual(best.group("move"), "c7c8r")

    def test_scores_shown(self):
        # (FEN, the score the last line shows, its win/draw/loss): a table win in the decided
        # band, a mate found by the search as a mate, a draw as 0, a cursed win as 0 with the
        # rule on; the tables' outcomes are certain.
        cases = [
            (ROOTS[0][1], "cp 29000", "1000 0 0"),
            ("8/8/8/8/8/8/8/3QK2k w - - 0 1", "mate 2", "1000 0 0"),
            (ROOTS[1][1], "cp 0", "0 1000 0"),
            (ROOTS[3][1], "cp 0", "0 1000 0"),
            (ROOTS[2][1], None, "0 0 1000"),  # a table loss or a mate, as the search finds
        ]
        engine = self.engine("setoption name UCI_ShowWDL value true")
        for fen, shown, wdl in cases:
            with self.subTest(fen=fen):
                prepare(engine, f"position fen {fen}")
                lines, _, _ = search(self, engine, "go depth 8")
                last = pv_lines(lines)[-1]
                if shown is not None:
                    self.assertEqual(f"{last.group('kind')} {last.group('value')}", shown)
                self.assertIn(f" wdl {wdl} ", last.group(0))

    def test_a_limited_level_does_not_use_the_tables(self):
        engine = self.engine("setoption name UCI_LimitStrength value true", f"position fen {ROOTS[0][1]}")
        lines, _, _ = search(self, engine, "go depth 6")
        self.assertFalse(any(TBHITS.search(line) for line in lines))

    def test_no_probe_in_the_middlegame(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        lines, _, _ = search(self, engine, "go depth 8")
        self.assertFalse(any(TBHITS.search(line) for line in lines))


class ThreadsTest(SyzygyCase):
    # Endings whose captures lead into the test tables: pawns, and rook endings with a pawn
    # or a bishop more. Every thread reaches the tables within its first milliseconds.
    POSITIONS = [
        "8/8/3k4/2p5/8/2PK4/1P6/8 w - - 0 1",
        "4k3/8/3r4/8/2B5/3R4/4P3/4K3 w - - 0 1",
        "8/3k4/8/2rp4/8/2RK4/8/8 w - - 0 1",
    ]

    def test_fresh_engines_probe_the_tables_on_every_processor(self):
        # The library sets a table up on its first probe, unguarded; threads that did it
        # together once crashed nineteen runs in twenty here. The loader now sets them all up
        # before any search, and the search's probes take no lock.
        threads = max(4, os.cpu_count() or 1)
        for run, fen in enumerate(self.POSITIONS * 2):
            with self.subTest(run=run, fen=fen):
                engine = self.engine(f"setoption name Threads value {threads}")
                prepare(engine, f"position fen {fen}")
                lines, best, _ = search(self, engine, "go depth 10")
                self.assertIsNotNone(best.group("move"))
                hits = [int(m.group(1)) for m in (TBHITS.search(line) for line in lines) if m]
                self.assertTrue(hits and hits[-1] > 0, lines[-3:])
                self.assertEqual(engine.quit(), 0)


class BadInputTest(SyzygyCase):
    def folder(self):
        path = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, path)
        return path

    def plays_on(self, engine, fen=ROOTS[0][1]):
        prepare(engine, f"position fen {fen}")
        _, best, _ = search(self, engine, "go depth 6")
        self.assertIsNotNone(best.group("move"))

    def test_bad_folders_and_files_are_left_out(self):
        empty = self.folder()
        junk = self.folder()
        for name in ("KQvK.rtbw", "KRvK.rtbw", "KRvK.rtbz"):
            shutil.copy(os.path.join(TABLES, name), junk)
        with open(os.path.join(junk, "KPvK.rtbw"), "wb") as out:
            out.write(b"not a table at all\n" * 100)
        with open(os.path.join(TABLES, "KRvK.rtbz"), "rb") as table:
            data = table.read()
        with open(os.path.join(junk, "KRvK.rtbz"), "wb") as out:
            out.write(data[: len(data) // 2])
        with open(os.path.join(junk, "KQvK.rtbz"), "wb") as out:
            out.write(b"")
        os.mkfifo(os.path.join(junk, "KNvK.rtbw"))
        os.mkdir(os.path.join(junk, "KBvK.rtbw"))
        missing = os.path.join(empty, "not-there")
        # (path, the notes' tell-tale words, the (WDL, DTZ, men) loaded)
        # Windows takes either slash: one folder of the list with each.
        cases = [
            (native(missing), ["skipped folder", "cannot be read"], (0, 0, 0)),
            (native(empty), [], (0, 0, 0)),
            (native(TABLES + "/"), [], (10, 10, 5)),
            (native(junk), ["KPvK.rtbw", "KRvK.rtbz", "KQvK.rtbz", "KNvK.rtbw", "KBvK.rtbw"], (2, 0, 3)),
            # A damaged table is read from the next folder that holds it sound.
            (f"{native(missing)}{SEP}{native(junk, '/')}{SEP}{SEP}{native(TABLES)}", ["skipped folder"],
             (10, 10, 5)),
            ("x" * 10000, ["name too long"], (0, 0, 0)),
            (f"{native(TABLES, '/')}{SEP}{'y' * 10000}", ["name too long"], (10, 10, 5)),
            ("<empty>", [], (0, 0, 0)),
        ]
        engine = self.engine(path=None)
        for path, words, figures in cases:
            with self.subTest(path=path[:80]):
                notes, loaded = self.load(engine, path)
                self.assertEqual(loaded, figures, notes)
                for word in words:
                    self.assertTrue(any(word in note for note in notes), (word, notes))
                self.plays_on(engine)
        # The junk folder first: its good KQvK.rtbw serves, the bad entries do not hide the
        # good ones after it, and a folder named relative to the working folder still works.
        notes, loaded = self.load(engine, f"{native(junk)}{SEP}{native(os.path.relpath(TABLES))}")
        self.assertEqual(loaded, (10, 10, 5))
        prepare(engine, f"position fen {ROOTS[0][1]}")
        lines, best, _ = search(self, engine, "go depth 8")
        self.assertGreater(int(TBHITS.search(lines[-3]).group(1)), 0, lines[-3])
        if os.path.exists(FATHOM):
            self.assertEqual(referee_outcome(play(ROOTS[0][1], best.group("move"))), "Loss")
        self.assertEqual(engine.quit(), 0)

    @unittest.skipUnless(UNDER_WINE, "drive letters are Windows's")
    def test_tables_on_another_drive_keep_through_bad_entries(self):
        # The tables on a drive of their own (a letter of the wine prefix), the temporary
        # folder on C:, a missing folder and a damaged copy on a third drive (Z:) before them:
        # nothing may need a link from one drive to another.
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        letters = [c for c in "stuvwxy" if not os.path.lexists(os.path.join(prefix, "dosdevices", c + ":"))]
        if not os.path.isdir(os.path.join(prefix, "dosdevices")) or not letters:
            self.skipTest("no free drive letter in the wine prefix")
        drive = os.path.join(prefix, "dosdevices", letters[0] + ":")
        os.symlink(os.path.abspath(TABLES), drive)
        self.addCleanup(os.unlink, drive)
        junk = self.folder()
        with open(os.path.join(TABLES, "KRvKR.rtbw"), "rb") as table:
            data = bytearray(table.read())
        data[len(data) // 3] ^= 0xFF
        with open(os.path.join(junk, "KRvKR.rtbw"), "wb") as out:
            out.write(data[: len(data) - 64])
        engine = self.engine(path=None)
        path = f"{native(junk + '-missing')}{SEP}{native(junk)}{SEP}{letters[0]}:\\"
        notes, loaded = self.load(engine, path)
        self.assertEqual(loaded, (10, 10, 5), notes)
        self.plays_on(engine)
        self.assertEqual(engine.quit(), 0)

    def test_a_damaged_table_is_refused_and_the_game_goes_on(self):
        # A copy of the set with one byte of KRvK.rtbw flipped (the flags after the magic),
        # and a mistyped folder before it: the rest of the set loads, the search probes it.
        folder = self.folder()
        for name in os.listdir(TABLES):
            if name.endswith((".rtbw", ".rtbz")):
                shutil.copy(os.path.join(TABLES, name), folder)
        with open(os.path.join(folder, "KRvK.rtbw"), "r+b") as table:
            table.seek(4)
            flags = table.read(1)[0]
            table.seek(4)
            table.write(bytes([flags ^ 0x01]))
        engine = self.engine(path=None)
        notes, loaded = self.load(engine, f"{native(folder + '-mistyped')}{SEP}{native(folder)}")
        self.assertEqual(loaded, (9, 9, 5), notes)
        self.assertTrue(any("skipped KRvK.rtbw (" in note for note in notes), notes)
        self.assertTrue(any("skipped folder" in note for note in notes), notes)
        prepare(engine, "position fen 8/8/8/8/8/2k5/8/R3K3 w - - 0 1")
        _, best, _ = search(self, engine, "go depth 6")
        self.assertIsNotNone(best.group("move"))
        self.plays_on(engine)
        self.assertEqual(engine.quit(), 0)


if __name__ == "__main__":
    harness.main()
