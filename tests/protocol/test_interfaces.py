"""What today's interfaces and test harnesses send beyond the first ten options: Move
Overhead, Clear Hash, Threads and the bench argument."""

import re

import harness
import search_lines
from test_shell import listing_line

START_SEARCH = "position startpos"


def statistics_nodes(lines):
    """The node total of the last statistics line."""
    return [int(m.group(1)) for m in (re.match(r"^info time \d+ nodes (\d+) ", line) for line in lines) if m][-1]


class OptionsTest(harness.EngineTestCase):
    def test_threads_and_max_threads_set_one_count(self):
        engine = self.start_engine()
        cases = [
            ("setoption name Threads value 3", "3"),
            ("setoption name Max threads value 2", "2"),
            ("setoption name threads value 1", "1"),
        ]
        for command, value in cases:
            with self.subTest(command=command):
                engine.send(command)
                self.assertEqual(listing_line(engine, "Threads"),
                                 f"option name Threads type spin default {value} min 1 max 16")
                self.assertEqual(listing_line(engine, "Max threads"),
                                 f"option name Max threads type spin default {value} min 1 max 16")
        self.assertEqual(engine.quit(), 0)

    def test_clear_hash_empties_the_table_between_searches(self):
        engine = self.start_engine()
        search_lines.prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1",
                             START_SEARCH)

        def nodes_of(go):
            return statistics_nodes(search_lines.search(self, engine, go)[0])

        fresh = nodes_of("go depth 9")
        warm = nodes_of("go depth 9")
        self.assertLess(warm, fresh)  # the table from the first search helps the second
        for command in ["setoption name Clear Hash", "setoption name clear hash value x"]:
            with self.subTest(command=command):
                engine.send(command)
                self.assertEqual(nodes_of("go depth 9"), fresh)
        self.assertEqual(engine.quit(), 0)

    def test_clear_hash_before_first_use_and_during_a_search_is_harmless(self):
        engine = self.start_engine()
        engine.send("setoption name Clear Hash")
        search_lines.prepare(engine, "setoption name OwnBook value false", START_SEARCH)
        engine.send("go infinite")
        engine.send("setoption name Clear Hash")
        engine.send("stop")
        lines = engine.read_until(r"^bestmove ", 30)
        self.assertRegex(lines[-1], search_lines.BESTMOVE.pattern)
        self.assertEqual(engine.quit(), 0)

    def test_move_overhead_sets_the_clock_reserve(self):
        # With 1.05 s on the clock the default reserve of one second leaves no time: the
        # search ends at its first check. A small overhead leaves time to search.
        nodes = {}
        for overhead in ("1000", "30"):
            engine = self.start_engine()
            search_lines.prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1",
                                 f"setoption name Move Overhead value {overhead}", START_SEARCH)
            lines, _, taken = search_lines.search(self, engine, "go wtime 1050 btime 1050")
            self.assertLess(taken, 1.05)
            nodes[overhead] = statistics_nodes(lines)
            self.assertEqual(engine.quit(), 0)
        self.assertLess(nodes["1000"], 3000)
        self.assertGreater(nodes["30"], 4 * nodes["1000"])


class BenchArgumentTest(harness.EngineTestCase):
    def test_bench_argument_runs_the_bench_and_exits(self):
        engine = self.start_engine(args=["bench"])
        lines = engine.remaining_output(timeout=300)
        self.assertEqual(engine.wait(), 0)
        self.assertEqual(len([line for line in lines if line.startswith("info string bench position")]), 30)
        self.assertRegex(lines[-1], r"^\d+ nodes \d+ nps$")
        engine_in_loop = self.start_engine()
        engine_in_loop.send("bench")
        loop_lines = engine_in_loop.read_until(r"^\d+ nodes \d+ nps$", 300)
        self.assertEqual(lines[-1].split()[0], loop_lines[-1].split()[0])
        self.assertEqual(engine_in_loop.quit(), 0)


if __name__ == "__main__":
    harness.main()
