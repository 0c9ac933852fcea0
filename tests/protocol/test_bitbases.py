"""The bitbase library in real use: with the 3-man Gaviota tables loaded, a search of
KQK, KRK and KPK wins reports the tables' own distance to mate and plays a move that
keeps it; without the library the engine says so and searches as before.

The distances are checked against Gaviota's probing library called directly (ctypes),
not through the engine's library. Needs egbbdll.so next to the engine (or the file
named by SORRELWICK_EGBB_LIBRARY), libgaviotatb and the cp4 tables of the Debian package
gaviotatb (or the folder named by SORRELWICK_GTB_TABLES); the tests that need them skip
otherwise.
"""

import ctypes
import ctypes.util
import glob
import os
import shutil
import tempfile
import unittest

import harness
from search_lines import pv_lines, prepare, search

DEFAULT_TABLES = "/usr/share/gaviotatb/gtb4"
SEARCH = "go depth 12"

# (FEN, expected "score mate" of the side to move): every material, both colours winning,
# both colours to move, the longest distances of their kind, and short mates. The last
# three are positions where futility pruning against a mate-score alpha once made the
# search report a mate one move later than the tables.
POSITIONS = [
    ("k7/8/1K6/8/8/8/7Q/8 w - - 0 1", 1),
    ("8/8/8/8/8/8/8/K1kq4 w - - 0 1", -1),
    ("K7/1Q6/8/8/5k2/8/8/8 w - - 0 1", 10),
    ("K7/8/1Q6/8/6k1/8/8/8 b - - 0 1", -9),
    ("7k/6q1/8/8/3K4/8/8/8 w - - 0 1", -10),
    ("8/8/8/2K5/6q1/8/7k/8 b - - 0 1", 9),
    ("5R2/8/8/3k4/8/8/8/K7 w - - 0 1", 16),
    ("6K1/8/5k2/8/8/5R2/8/8 b - - 0 1", -16),
    ("8/3r4/8/4K3/8/8/8/1k6 w - - 0 1", -16),
    ("7k/8/7r/3K4/8/8/8/8 b - - 0 1", 15),
    ("8/8/3k4/8/8/8/1P6/K7 w - - 0 1", 25),
    ("k7/8/8/8/K7/8/6P1/8 b - - 0 1", -25),
    ("k7/1p6/5K2/8/8/8/8/8 w - - 0 1", -24),
    ("8/6p1/8/2k5/8/8/8/4K3 b - - 0 1", 25),
    ("RK6/8/8/8/3k4/8/8/8 b - - 0 1", -14),
    ("8/3K2r1/8/7k/8/8/8/8 w - - 0 1", -13),
    ("8/8/8/8/4r3/8/k7/3K4 w - - 0 1", -12),
]
# Too long a win for a search of this depth to see the mate on its own.
LONG_PAWN_WIN = "8/8/3k4/8/8/8/1P6/K7 w - - 0 1"

TB_DRAW, TB_WMATE, TB_BMATE = 0, 1, 2
TB_NOSQUARE, TB_NOCASTLE, TB_CP4 = 64, 0, 4
TB_KIND = {"p": 1, "n": 2, "b": 3, "r": 4, "q": 5, "k": 6}


def square_index(text):
    return (ord(text[0]) - ord("a")) + 8 * (int(text[1]) - 1)


def fen_men(fen):
    """Square index -> FEN letter, and the side to move."""
    placement, side = fen.split()[:2]
    men = {}
    for row, text in enumerate(placement.split("/")):
        file = 0
        for c in text:
            if c.isdigit():
                file += int(c)
            else:
                men[(7 - row) * 8 + file] = c
                file += 1
    return men, side


def play(men, side, move):
    """The position after a move in long algebraic notation (no castling or en passant
    can arise in these endings)."""
    men = dict(men)
    man = men.pop(square_index(move[0:2]))
    if len(move) == 5:
        man = move[4].upper() if man.isupper() else move[4]
    men[square_index(move[2:4])] = man
    return men, "b" if side == "w" else "w"


class Gaviota:
    """Gaviota's own probing library, set up on one table folder."""

    def __init__(self, directory):
        name = ctypes.util.find_library("gaviotatb") or "libgaviotatb.so.1"
        self.lib = ctypes.CDLL(name)
        self.lib.tbpaths_init.restype = ctypes.c_void_p
        self.lib.tbpaths_add.restype = ctypes.c_void_p
        self.lib.tbpaths_add.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.lib.tb_init.restype = ctypes.c_char_p
        self.lib.tb_init.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        self.lib.tbcache_init.argtypes = [ctypes.c_size_t, ctypes.c_int]
        paths = self.lib.tbpaths_add(self.lib.tbpaths_init(), directory.encode())
        self.lib.tb_init(0, TB_CP4, paths)
        if not (self.lib.tb_is_initialized() and self.lib.tbcache_init(1 << 20, 0)):
            raise OSError(f"libgaviotatb does not start on {directory}")

    def distance(self, men, side):
        """("win" | "loss" | "draw", plies to mate) for the side to move; None without an answer."""
        lists = {True: [], False: []}
        for square, man in sorted(men.items(), key=lambda item: -TB_KIND[item[1].lower()]):
            lists[man.isupper()].append((square, TB_KIND[man.lower()]))
        arrays = []
        for colour in (True, False):
            squares = [s for s, _ in lists[colour]] + [TB_NOSQUARE]
            kinds = [k for _, k in lists[colour]] + [0]
            arrays += [(ctypes.c_uint * len(squares))(*squares), (ctypes.c_ubyte * len(kinds))(*kinds)]
        info, plies = ctypes.c_uint(), ctypes.c_uint()
        found = self.lib.tb_probe_hard(0 if side == "w" else 1, TB_NOSQUARE, TB_NOCASTLE, arrays[0], arrays[2],
                                       arrays[1], arrays[3], ctypes.byref(info), ctypes.byref(plies))
        if not found or info.value not in (TB_DRAW, TB_WMATE, TB_BMATE):
            return None
        if info.value == TB_DRAW:
            return "draw", 0
        return ("win" if (info.value == TB_WMATE) == (side == "w") else "loss"), plies.value


def mate_moves(result, plies):
    """The engine's "score mate" for a distance of the side to move."""
    return (plies + 1) // 2 if result == "win" else -(plies // 2)


def find_bitbases():
    """(library path, table folder, Gaviota) or the reason they are not there."""
    library = os.environ.get("SORRELWICK_EGBB_LIBRARY") or os.path.join(
        os.path.dirname(os.path.abspath(harness.engine_path())), "egbbdll.so")
    tables = os.environ.get("SORRELWICK_GTB_TABLES", DEFAULT_TABLES)
    if not os.path.isfile(library):
        return f"no bitbase library at {library} (build it with libgaviotatb-dev installed)"
    if not glob.glob(os.path.join(tables, "k?k.gtb*")):
        return f"no 3-man Gaviota tables in {tables} (Debian package gaviotatb)"
    try:
        return library, tables, Gaviota(tables)
    except OSError as error:
        return f"Gaviota's probing library is not usable: {error}"


class BitbaseTest(harness.EngineTestCase):
    @classmethod
    def setUpClass(cls):
        found = find_bitbases()
        cls.missing = found if isinstance(found, str) else None
        if cls.missing:
            return
        library, tables, cls.gaviota = found
        # What a user sets up: one folder with the library and the tables.
        cls.folder = tempfile.mkdtemp(prefix="sorrelwick_egbb_")
        shutil.copy(library, os.path.join(cls.folder, "egbbdll.so"))
        for table in glob.glob(os.path.join(tables, "*.gtb*")):
            os.symlink(os.path.abspath(table), os.path.join(cls.folder, os.path.basename(table)))

    @classmethod
    def tearDownClass(cls):
        if not cls.missing:
            shutil.rmtree(cls.folder, True)

    def require_bitbases(self):
        if self.missing:
            self.skipTest(self.missing)

    def loaded_engine(self, *commands):
        engine = self.start_engine()
        engine.send(f"setoption name Bitbases Path value {self.folder}/")
        for command in commands:
            engine.send(command)
        self.assertNotIn(harness.EGBB_NOT_LOADED, engine.sync(timeout=30))
        return engine

    def final_score(self, lines):
        """(kind, value, bound) of the last principal variation before bestmove."""
        pvs = pv_lines(lines)
        self.assertTrue(pvs, lines)
        last = pvs[-1]
        return last.group("kind"), int(last.group("value")), last.group("bound")

    def test_reported_mate_is_the_tables_distance_and_the_move_keeps_it(self):
        self.require_bitbases()
        engine = self.loaded_engine("setoption name Max threads value 2")
        for fen, expected in POSITIONS:
            with self.subTest(fen=fen):
                men, side = fen_men(fen)
                result, plies = self.gaviota.distance(men, side)
                self.assertEqual(mate_moves(result, plies), expected, "the table of cases disagrees with Gaviota")
                prepare(engine, "ucinewgame", f"position fen {fen}")
                lines, best, _ = search(self, engine, SEARCH)
                self.assertEqual(self.final_score(lines), ("mate", expected, None), lines)
                # The move played leaves the opponent exactly one ply closer to the same end.
                child = self.gaviota.distance(*play(men, side, best.group("move")))
                self.assertEqual(child, ("loss" if result == "win" else "win", plies - 1), best.group(0))
        self.assertEqual(engine.quit(), 0)
        self.assertEqual(engine.stderr(), "")

    def test_without_the_library_the_engine_says_so_and_searches_as_before(self):
        # The default folder holds no library: the banner is followed by the notice.
        engine = self.start_engine()
        empty = tempfile.mkdtemp(prefix="sorrelwick_no_egbb_")
        self.addCleanup(shutil.rmtree, empty, True)
        engine.send(f"setoption name Bitbases Path value {empty}/")
        self.assertEqual(engine.sync(), [harness.EGBB_NOT_LOADED])
        prepare(engine, f"position fen {LONG_PAWN_WIN}")
        lines, best, _ = search(self, engine, SEARCH)
        self.assertIn("info depth 12", lines)
        self.assertEqual(self.final_score(lines)[0], "cp", lines)
        self.assertIsNotNone(best.group("move"))
        self.assertEqual(engine.quit(), 0)
        self.assertEqual(engine.stderr(), "")


if __name__ == "__main__":
    harness.main()
