"""Faults first seen in long matches (tools/matches/soak), each kept here in its smallest form."""

import harness
from search_lines import pv_lines, prepare, search

POSITIONS = [
    "r1bq1rk1/ppp1ppbp/2np1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 5 8",
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2P5/5NP1/PP1PPP1P/RNBQKB1R w KQkq - 1 4",
    "r2q1rk1/pppb1ppp/n2b1n2/3p4/8/P1N2NP1/1PQPPPBP/R1B1K2R b KQ - 2 9",
    "8/5kpp/p3pb2/Bpp4q/4b2P/2P3Q1/PP6/K4R2 b - - 3 36",
]


class GameFindingsTest(harness.EngineTestCase):
    def test_multipv_blocks_from_workers_hold_only_found_lines(self):
        # A worker's deeper first line is printed while the main thread still searches
        # the later lines of depth 1: rows not found yet must not appear as empty lines.
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Max threads value 4",
                "setoption name MultiPV value 3")
        for _ in range(3):
            for fen in POSITIONS:
                prepare(engine, f"position fen {fen}")
                lines, _, _ = search(self, engine, "go depth 6")  # checks every line's format
                for pv in pv_lines(lines):
                    self.assertGreater(int(pv.group("depth")), 0, pv.group(0))
        self.assertEqual(engine.quit(), 0)


if __name__ == "__main__":
    harness.main()
