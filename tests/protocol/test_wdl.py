"""UCI_ShowWDL: win/draw/loss rates on every line with a score when on, today's lines when off."""

import re

import harness
import search_lines
from test_shell import listing_line

SCORED = re.compile(r"^info .*\bscore (cp|mate) -?\d+")
WDL = re.compile(r"^info .*\bscore (cp|mate) -?\d+( lowerbound| upperbound)? wdl (\d+) (\d+) (\d+) time ")


class ShowWdlTest(harness.EngineTestCase):
    def scored_lines(self, engine, position, go):
        engine.send(position)
        engine.send(go)
        return [line for line in engine.read_until(r"^bestmove ", 60) if SCORED.match(line)]

    def test_wdl_follows_the_score_only_when_on(self):
        engine = self.start_engine()
        self.assertEqual(listing_line(engine, "UCI_ShowWDL"), "option name UCI_ShowWDL type check default false")
        search_lines.prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1")
        off = self.scored_lines(engine, "position startpos", "go depth 6")
        self.assertTrue(off)
        self.assertFalse([line for line in off if " wdl " in line])

        search_lines.prepare(engine, "setoption name UCI_ShowWDL value true")
        cases = [
            ("position startpos", "go depth 6", None),
            ("position fen 6k1/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", (0, 0, 1000)),  # mated next move
            ("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", (0, 1000, 0)),  # stalemate
            ("position fen 8/8/4k3/8/3b4/3NK3/8/8 w - - 0 1", "go depth 6", (0, 1000, 0)),  # KNKB
        ]
        for position, go, last in cases:
            with self.subTest(position=position):
                lines = self.scored_lines(engine, position, go)
                self.assertTrue(lines)
                for line in lines:
                    if line.startswith("info depth 0 "):
                        match = re.search(r" wdl (\d+) (\d+) (\d+)$", line)
                    else:
                        match = WDL.match(line)
                        match = match and re.search(r" wdl (\d+) (\d+) (\d+) ", line)
                    self.assertIsNotNone(match, line)
                    self.assertEqual(sum(int(g) for g in match.groups()), 1000, line)
                if last is not None:
                    self.assertEqual(tuple(int(g) for g in match.groups()), last, lines[-1])
        self.assertEqual(engine.quit(), 0)


if __name__ == "__main__":
    harness.main()
