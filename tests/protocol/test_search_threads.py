"""Searches on several threads, and thread counts changed between searches."""

import re

import harness
from search_lines import prepare, read_for, search

MIDDLEGAME = "r1bq1rk1/ppp1ppbp/2np1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 5 8"


def statistics_nodes(lines):
    match = next(re.match(r"^info time \d+ nodes (\d+) ", line) for line in reversed(lines)
                 if line.startswith("info time "))
    return int(match.group(1))


class ThreadsTest(harness.EngineTestCase):
    def tearDown(self):
        # A ThreadSanitizer build reports races on standard error.
        for engine in getattr(self, "engines", []):
            self.assertNotIn("ThreadSanitizer", engine.stderr())

    def start_engine(self, *args, **kwargs):
        engine = super().start_engine(*args, **kwargs)
        self.engines = getattr(self, "engines", []) + [engine]
        return engine

    def test_four_threads_then_changed_counts(self):
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Max threads value 4",
                f"position fen {MIDDLEGAME}")
        lines, best, _ = search(self, engine, "go depth 8")
        self.assertIsNotNone(best.group("move"))
        self.assertGreater(statistics_nodes(lines), 0)
        # Fewer, more, and the same again: each search gets the workers it needs.
        for count, go in [(1, "go depth 5"), (2, "go movetime 300"), (8, "go depth 6"), (3, "go depth 1"),
                          (8, "go movetime 300"), (4, "go wtime 3000 btime 3000")]:
            prepare(engine, f"setoption name Max threads value {count}")
            lines, best, _ = search(self, engine, go)
            self.assertIsNotNone(best.group("move"), (count, go))
        self.assertEqual(engine.quit(), 0)

    def test_stop_and_quit_with_four_threads(self):
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Max threads value 4",
                f"position fen {MIDDLEGAME}")
        for _ in range(3):
            engine.send("go infinite")
            read_for(engine, 0.3)
            engine.send("stop")
            lines = engine.read_until(r"^bestmove ", 5)
            self.assertRegex(lines[-1], r"^bestmove [a-h][1-8][a-h][1-8]")
        engine.send("go infinite")
        read_for(engine, 0.3)
        engine.send("quit")
        self.assertEqual(engine.wait(5), 0)

    def test_many_short_searches_never_hang(self):
        # Each go is a resume of parked workers; a lost wake-up would hang the wait for them.
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Max threads value 4",
                f"position fen {MIDDLEGAME}")
        for depth in [1, 2, 1, 3, 1, 1, 2, 4, 1, 1] * 4:
            search(self, engine, f"go depth {depth}", timeout=20)
        self.assertEqual(engine.quit(), 0)

    def test_hashfull_stays_per_mille_on_a_full_table(self):
        # Several threads filling the smallest table at once count some entries twice.
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Hash value 4",
                "setoption name Max threads value 6", f"position fen {MIDDLEGAME}")
        lines, best, _ = search(self, engine, "go movetime 2500", timeout=20)
        self.assertIsNotNone(best.group("move"))
        fills = [int(line.split()[2]) for line in lines if line.startswith("info hashfull ")]
        self.assertGreaterEqual(len(fills), 2, lines[-4:])
        self.assertTrue(all(0 <= fill <= 1000 for fill in fills), fills)
        # A slow build (a sanitizer's, a small machine) may not fill the table in the time.
        if statistics_nodes(lines) >= 8_000_000:
            self.assertGreater(fills[-1], 900, fills)
        self.assertEqual(engine.quit(), 0)


if __name__ == "__main__":
    harness.main()
