"""sorrelwick review: the command's outputs read back by other programs, and bad games."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "review", "sample.pgn")
LIMITS = ["--nodes", "3000", "--threads", "2", "--hash", "8"]
RECORD_KEYS = {"game", "start_fen", "ply", "san", "uci", "score", "wdl", "expected", "fall", "verdict", "accuracy", "best",
               "best_uci", "best_score", "line", "line_uci"}

BAD_GAME = """[Event "Bad"]
[White "Left"]
[Black "Right"]

1. e4 e5
2. Nf3 Ke7 3. Ke3 Nc6 *
"""
QUEEN_GAME = """[Event "Queen"]
[White "Giver"]
[Black "Taker"]

1. e4 e5 2. Qh5 d6 3. Qg4 Bxg4 0-1
"""

# Ten bishops of a side: the board sets the position up with a notice on standard output.
BISHOPS_GAME = """[Event "Bishops"]
[SetUp "1"]
[FEN "k7/8/8/8/8/8/BBBBB3/BBBBB2K w - - 0 1"]

1. Kg1 Kb8 *
"""
# More memory than any machine has: refused with an info line.
HASH_REFUSED = ["--hash", "33554432"]


def pgn_extract():
    return shutil.which("pgn-extract") or shutil.which("/usr/games/pgn-extract")


def uci_moves(tool, path):
    """The main lines as pgn-extract reads them, one line of UCI moves per game."""
    done = subprocess.run([tool, "-s", "-Wuci", "--notags", "--nocomments", "--novars", "--nonags", "-w", "10000",
                           path], capture_output=True, text=True, timeout=60)
    return done, [line.strip() for line in done.stdout.splitlines() if line.strip()]


class ReviewTest(unittest.TestCase):
    def run_review(self, *args, stdin=None):
        return subprocess.run([harness.engine_path(), "review", *args], capture_output=True, text=True,
                              input=stdin, timeout=240)

    def test_help_lists_the_options(self):
        done = self.run_review("--help")
        self.assertEqual(done.returncode, 0)
        for option in ("--depth", "--nodes", "--movetime", "--threads", "--hash", "--syzygy", "--games", "--output",
                       "--graphs", "--json"):
            self.assertIn(option, done.stdout)
        self.assertEqual(self.run_review("--depth").returncode, 2)
        self.assertEqual(self.run_review("--frobnicate", "x.pgn").returncode, 2)
        self.assertEqual(self.run_review("no-such-file.pgn").returncode, 2)

    def test_outputs_read_back_and_bad_games_kept(self):
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "in.pgn")
            with open(DATA, encoding="utf-8") as sample:
                text = sample.read()
            with open(source, "w", encoding="utf-8") as out:
                out.write(text + "\n" + BAD_GAME + "\n" + QUEEN_GAME)
            reviewed = os.path.join(work, "out.pgn")
            records = os.path.join(work, "moves.jsonl")
            graphs = os.path.join(work, "graphs")
            done = self.run_review(*LIMITS, "--output", reviewed, "--json", records, "--graphs", graphs, source)
            self.assertEqual(done.returncode, 1, done.stderr)
            # One line for the bad game, naming it, its line and the move.
            errors = done.stderr.splitlines()
            self.assertEqual(len(errors), 1, done.stderr)
            self.assertIn("game 5 (Left - Right), line ", errors[0])
            self.assertIn("move 3. Ke3 is not legal", errors[0])
            with open(reviewed, encoding="utf-8") as out:
                output = out.read()
            self.assertIn("{Not reviewed: line ", output)
            self.assertIn("2. Nf3 Ke7 3. Ke3 Nc6 *", output)
            self.assertEqual(output.count('[Annotator "'), 5)  # one in each reviewed game, ours added to any there
            flat = " ".join(output.split())
            self.assertIn("3. Qg4 $4 {[%eval", flat)
            self.assertIn("(3. ", flat)
            self.assertIn("1. Bb5+ {[%eval #2]} 1... c6 {[%eval #2]} 2. Qe6+ {[%eval #1]}", flat)  # a forced reply's position counts the mate on
            for line in output.splitlines():
                if not line.startswith("["):
                    self.assertLessEqual(len(line), 80, line)

            # One record per move of every reviewed game, each complete.
            with open(records, encoding="utf-8") as lines:
                rows = [json.loads(line) for line in lines]
            self.assertTrue(rows)
            for row in rows:
                self.assertEqual(set(row), RECORD_KEYS)
                self.assertEqual(len(row["wdl"]), 3)
                self.assertEqual(sum(row["wdl"]), 1000)
                self.assertTrue(0 <= row["expected"] <= 1 and 0 <= row["fall"] <= 1)
            queen = [row for row in rows if row["game"] == 6 and row["san"] == "Qg4"]
            self.assertEqual(len(queen), 1)
            self.assertEqual(queen[0]["verdict"], "blunder")
            self.assertNotEqual(queen[0]["best"], "Qg4")
            self.assertEqual(sorted({row["game"] for row in rows}), [1, 2, 3, 4, 6])

            # Each graph is well-formed XML with a curve in it.
            names = sorted(os.listdir(graphs))
            self.assertEqual(names, ["game-%d.svg" % n for n in (1, 2, 3, 4, 6)])
            for name in names:
                root = ElementTree.parse(os.path.join(graphs, name)).getroot()
                self.assertTrue(root.tag.endswith("svg"))
                self.assertEqual(len(root.findall("{http://www.w3.org/2000/svg}polyline")), 1)

            tool = pgn_extract()
            if tool is None:
                self.skipTest("pgn-extract is not installed (Debian: apt-get install pgn-extract)")
            read_back, moves_out = uci_moves(tool, reviewed)
            self.assertNotIn("rror", read_back.stderr, read_back.stderr)
            _, moves_in = uci_moves(tool, source)
            self.assertEqual(moves_out, moves_in)

    def test_standard_input_and_chosen_games(self):
        done = self.run_review(*LIMITS, "--games", "2", "-", stdin=QUEEN_GAME + "\n" + QUEEN_GAME.replace("Queen", "Two"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.count("[Event "), 1)
        self.assertIn('[Event "Two"]', done.stdout)
        self.assertEqual(done.stderr, "")

    def test_notices_go_to_standard_error(self):
        games = QUEEN_GAME + "\n" + BISHOPS_GAME
        done = self.run_review(*LIMITS, *HASH_REFUSED, "-", stdin=games)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.startswith('[Event "Queen"]'), done.stdout[:200])
        self.assertEqual(done.stdout.count("[Event "), 2)
        self.assertNotIn("info string", done.stdout)
        self.assertNotIn("illegal position", done.stdout)
        self.assertIn("info string Hash 33554432 MB refused", done.stderr)
        self.assertIn("illegal position!", done.stderr)

        done = self.run_review(*LIMITS, *HASH_REFUSED, "--json", "-", "--output", os.devnull, "-", stdin=games)
        self.assertEqual(done.returncode, 0, done.stderr)
        records = [json.loads(line) for line in done.stdout.splitlines()]
        self.assertEqual([record["san"] for record in records], ["e4", "e5", "Qh5", "d6", "Qg4", "Bxg4", "Kg1", "Kb8"])
        self.assertIn("info string Hash", done.stderr)


if __name__ == "__main__":
    harness.main()
