"""Bishop and knight against the king, played out by the engine against itself without
tables: the mate comes well inside the fifty-move rule from starts that once drew."""

import time

import harness
from search_lines import prepare, search

# Starts where the lone king sat in the wrong corner, ran along the edge, or was left in the
# middle by a slow strong side; the strong side is White, then Black.
STARTS = [
    "8/7K/N7/7B/k7/8/8/8 b - - 0 1",
    "8/5k2/7K/6N1/8/8/3B4/8 b - - 0 1",
    "3K4/8/8/8/8/1n6/8/6kb w - - 0 1",
]
MOST_MOVES = 40  # moves of the strong side; the worst won start needs 33


class MatingEndingsTest(harness.EngineTestCase):
    def play_out(self, engine, fen):
        """Moves until the side to move has none: (moves played, whether it is mated)."""
        moves = []
        while len(moves) < 2 * MOST_MOVES + 1:
            prepare(engine, f"position fen {fen} moves {' '.join(moves)}" if moves else f"position fen {fen}")
            lines, best, _ = search(self, engine, "go nodes 20000")
            if best.group("move") is None:
                return moves, any(" score mate 0" in line for line in lines)
            moves.append(best.group("move"))
        return moves, False

    def test_bishop_and_knight_mate_inside_forty_moves(self):
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1")
        for fen in STARTS:
            prepare(engine, "ucinewgame")
            moves, mated = self.play_out(engine, fen)
            self.assertTrue(mated, f"{fen}: no mate after {' '.join(moves)}")
            # The lone king is mated with its side to move: the strong side made the last move.
            self.assertLessEqual((len(moves) + 1) // 2, MOST_MOVES, fen)
        self.assertEqual(engine.quit(), 0)

    def eval_distance(self, engine, position):
        """The distance the eval command shows for the position, or None."""
        prepare(engine, position)
        engine.send("eval")
        lines = engine.read_until(r"^total ", 30)
        solved = [line for line in lines if line.startswith("solved plies")]
        return int(solved[0].split()[-1]) if solved else None

    def solved_distance(self, engine, fen, timeout=240):
        """Plies to go once the engine has solved the ending (it does so on a thread of its own)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            distance = self.eval_distance(engine, f"position fen {fen}")
            if distance is not None:
                return distance
            time.sleep(0.2)
        self.fail(f"{fen}: not solved in {timeout} s")

    def test_solved_ending_is_played_by_the_shortest_way(self):
        """With the solution, both sides play perfectly: the mate comes after exactly its
        distance, the longest there is (33 moves) included, whichever side is strong."""
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1")
        for fen, plies in [("1N5K/5k2/8/6B1/8/8/8/8 b - - 0 1", 66), ("8/8/8/7K/8/7b/7k/4n3 b - - 0 1", 55)]:
            self.assertEqual(self.solved_distance(engine, fen), plies, fen)
            prepare(engine, "ucinewgame")
            moves, mated = self.play_out(engine, fen)
            self.assertTrue(mated, f"{fen}: no mate after {' '.join(moves)}")
            self.assertEqual(len(moves), plies, f"{fen}: {' '.join(moves)}")
        self.assertEqual(engine.quit(), 0)

    def test_solved_queen_against_rook_takes_the_rook(self):
        """From a start 60 plies from the capture of the rook with best play, the queen's side
        takes it well inside the fifty-move rule. (The score does not count the height, so a
        search may take a line a ply or two longer when its leaves lie deeper.)"""
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1")
        fen = "Q4k1K/8/8/5r2/8/8/8/8 b - - 0 1"
        distance = self.solved_distance(engine, fen)
        self.assertEqual(distance, 60)
        moves = []
        while distance is not None and len(moves) < 100:
            position = f"position fen {fen} moves {' '.join(moves)}" if moves else f"position fen {fen}"
            prepare(engine, position)
            _, best, _ = search(self, engine, "go nodes 20000")
            moves.append(best.group("move"))
            distance = self.eval_distance(engine, f"position fen {fen} moves {' '.join(moves)}")
        self.assertIsNone(distance, f"{fen}: the rook still stands after {' '.join(moves)}")
        self.assertLessEqual(len(moves), 80, f"{fen}: {' '.join(moves)}")
        self.assertEqual(engine.quit(), 0)


if __name__ == "__main__":
    harness.main()
