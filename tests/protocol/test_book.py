"""Book moves seen from a GUI: go answered from a Polyglot book without searching, and
the cases where the engine searches instead (open-ended go, no entry, book off or missing)."""

import os
import shutil
import struct
import tempfile

import harness
from search_lines import PV_LINE, check_search_lines, prepare, search

# Published Polyglot keys: the start position and the position after 1. e4.
START_KEY = 0x463B96181691FC9C
AFTER_E4_KEY = 0x823C9B50FD114196


def book_move(text):
    square = lambda s: (ord(s[0]) - ord("a")) + 8 * (int(s[1]) - 1)
    return (square(text[0:2]) << 6) | square(text[2:4])


def write_book(path, entries):
    with open(path, "wb") as out:
        for key, move, weight in sorted(entries, key=lambda e: e[0]):
            out.write(struct.pack(">QHHI", key, book_move(move), weight, 0))


class BookTest(harness.EngineTestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sorrelwick_book_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.book = os.path.join(self.dir, "book.bin")
        write_book(self.book, [(START_KEY, "e2e4", 1), (AFTER_E4_KEY, "e7e5", 0), (AFTER_E4_KEY, "c7c5", 0)])

    def engine(self, *commands):
        engine = self.start_engine()
        prepare(engine, f"setoption name BookFile value {self.book}", *commands)
        return engine

    def assert_searched(self, lines):
        self.assertIn("info depth 2", lines)

    def test_go_is_answered_from_the_book(self):
        engine = self.engine("position startpos")
        for go in ["go depth 5", "go wtime 1000 btime 1000", "go movetime 200"]:
            with self.subTest(go=go):
                lines, best, _ = search(self, engine, go)
                self.assertEqual(best.group("move"), "e2e4")
                self.assertIsNone(best.group("ponder"))
                self.assertEqual(len(lines), 4, lines)
                pv = PV_LINE.match(lines[0])
                self.assertIsNotNone(pv, lines)
                self.assertEqual((pv.group("depth"), pv.group("kind"), pv.group("value"), pv.group("pv")),
                                 ("1", "cp", "1", "e2e4"))
                self.assertRegex(lines[1], r"^info time \d+ nodes \d+ nps \d+ cpuload \d+$")
                self.assertRegex(lines[2], r"^info hashfull \d+$")
        self.assertEqual(engine.quit(), 0)
        self.assertEqual(engine.stderr(), "")

    def test_multipv_book_move_prints_no_line(self):
        engine = self.engine("setoption name MultiPV value 2", "position startpos")
        lines, best, _ = search(self, engine, "go depth 5")
        self.assertEqual(best.group("move"), "e2e4")
        self.assertEqual([line for line in lines if line.startswith("info multipv")], [])

    def test_open_ended_go_skips_the_book(self):
        engine = self.engine("position startpos")
        for go in ["go infinite", "go ponder wtime 60000 btime 60000"]:
            with self.subTest(go=go):
                engine.send(go)
                lines = engine.read_until(r"^(info depth 2|bestmove .*)$")
                self.assertFalse([line for line in lines if line.startswith("bestmove")], lines)
                engine.send("stop")
                lines += engine.read_until(r"^bestmove ", 10)
                check_search_lines(self, lines)
                self.assert_searched(lines)

    def test_engine_searches_without_a_usable_entry(self):
        missing = os.path.join(self.dir, "missing.bin")
        text = os.path.join(self.dir, "notes.txt")
        with open(text, "w") as out:
            out.write("not a book at all, and not a multiple of sixteen bytes long\n")
        cases = [
            ("weight-0 entries only", ["position startpos moves e2e4"]),
            ("position not in the book", ["position startpos moves d2d4"]),
            ("OwnBook off", ["setoption name OwnBook value false", "position startpos"]),
            ("missing book file", [f"setoption name BookFile value {missing}", "position startpos"]),
            ("directory as book file", [f"setoption name BookFile value {self.dir}", "position startpos"]),
            ("text file as book file", [f"setoption name BookFile value {text}", "position startpos"]),
        ]
        for name, commands, go in [case + ("go depth 3",) for case in cases] + [
                ("searchmoves given", ["position startpos"], "go searchmoves e2e4 d2d4 depth 3"),
                ("searchmoves without a legal move", ["position startpos"], "go searchmoves e7e5 depth 3")]:
            with self.subTest(name):
                engine = self.engine(*commands)
                lines, best, _ = search(self, engine, go)
                self.assert_searched(lines)
                self.assertIsNotNone(best.group("move"))
                self.assertEqual(engine.quit(), 0)
                self.assertEqual(engine.stderr(), "")

    def test_setoption_reopens_the_book(self):
        engine = self.engine("position startpos")
        _, best, _ = search(self, engine, "go depth 3")
        self.assertEqual(best.group("move"), "e2e4")
        other = os.path.join(self.dir, "other.bin")
        write_book(other, [(START_KEY, "d2d4", 5)])
        prepare(engine, f"setoption name BookFile value {other}", "position startpos")
        _, best, _ = search(self, engine, "go depth 3")
        self.assertEqual(best.group("move"), "d2d4")


if __name__ == "__main__":
    harness.main()
