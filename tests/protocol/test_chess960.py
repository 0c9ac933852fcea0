"""Chess960 seen from a GUI: UCI_Chess960 switches castling to the king taking its own rook
in every move text, FENs with rook-file castling rights, and no book; off, nothing changes."""

import os
import shutil
import tempfile

import harness
from search_lines import PV_LINE, prepare, search
from test_book import START_KEY, write_book

# King b1 between rooks a1 and h1, the same for Black: 22 moves without castling.
ROOKS_AROUND_KING = "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1"
TOTAL_AFTER_BOTH_CASTLE = 24  # 2kr3r/8/8/8/8/8/8/R4RK1 w - -, counted by stockfish
START_960 = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"


def perft_moves(engine, depth=1):
    engine.send(f"perft {depth}")
    lines = engine.read_until(r"^Nodes searched: ")
    return {line.split(":")[0]: int(line.split(": ")[1]) for line in lines if ": " in line and
            not line.startswith("Nodes")}, int(lines[-1].split(": ")[1])


class Chess960Test(harness.EngineTestCase):
    def engine(self, on, *commands):
        engine = self.start_engine()
        prepare(engine, f"setoption name UCI_Chess960 value {'true' if on else 'false'}", *commands)
        return engine

    def test_castling_is_the_king_taking_its_rook(self):
        engine = self.engine(True, f"position fen {ROOKS_AROUND_KING}")
        moves, total = perft_moves(engine)
        self.assertEqual(total, 24)
        self.assertIn("b1h1", moves)
        self.assertIn("b1a1", moves)
        # Played in the position command: king g1, rook f1, Black to move.
        prepare(engine, f"position fen {ROOKS_AROUND_KING} moves b1h1")
        self.assertEqual(perft_moves(engine)[1], 23)
        prepare(engine, f"position fen {ROOKS_AROUND_KING} moves b1h1 b8a8")
        self.assertEqual(perft_moves(engine)[1], TOTAL_AFTER_BOTH_CASTLE)
        self.assertEqual(engine.quit(), 0)
        self.assertEqual(engine.stderr(), "")

    def test_off_keeps_standard_castling(self):
        engine = self.engine(False, f"position fen {ROOKS_AROUND_KING}")
        moves, total = perft_moves(engine)
        self.assertEqual(total, 22)
        prepare(engine, "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1")
        moves, _ = perft_moves(engine)
        self.assertIn("e1g1", moves)
        self.assertNotIn("e1h1", moves)
        self.assertEqual(engine.quit(), 0)

    def test_search_lines_use_the_same_notation(self):
        engine = self.engine(True, f"position fen {START_960}")
        legal, _ = perft_moves(engine)
        lines, best, _ = search(self, engine, "go depth 6")
        self.assertIn(best.group("move"), legal)
        for line in lines:
            pv = PV_LINE.match(line)
            if pv:
                self.assertIn(pv.group("pv").split()[0], legal)
        self.assertEqual(engine.quit(), 0)

    def test_malformed_rook_letter_is_a_bad_fen(self):
        engine = self.engine(True)
        engine.send("position fen 4k3/8/8/8/8/8/8/R3K3 w C - 0 1")
        engine.expect_line("info string position refused: the FEN is malformed at offset 23; "
                           "the position before it stays")
        self.assertEqual(engine.quit(), 0)

    def test_no_book_in_chess960(self):
        folder = tempfile.mkdtemp(prefix="sorrelwick_960_")
        self.addCleanup(shutil.rmtree, folder, True)
        book = os.path.join(folder, "book.bin")
        write_book(book, [(START_KEY, "a2a3", 1)])
        engine = self.engine(True, f"setoption name BookFile value {book}", "position startpos")
        lines, best, _ = search(self, engine, "go depth 3")
        self.assertIn("info depth 2", lines)
        self.assertNotEqual(best.group("move"), "a2a3")
        self.assertEqual(engine.quit(), 0)


if __name__ == "__main__":
    harness.main()
