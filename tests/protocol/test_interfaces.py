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


class NodeLimitTest(harness.EngineTestCase):
    MIDDLEGAME = "position fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"

    def engine_with(self, threads):
        engine = self.start_engine()
        search_lines.prepare(engine, "setoption name OwnBook value false", f"setoption name Threads value {threads}")
        return engine

    def test_node_limit_ends_the_search_near_the_count(self):
        cases = [(1, 10000), (1, 150000), (4, 10000), (4, 400000)]
        for threads, limit in cases:
            with self.subTest(threads=threads, limit=limit):
                engine = self.engine_with(threads)
                search_lines.prepare(engine, self.MIDDLEGAME)
                lines, best, _ = search_lines.search(self, engine, f"go nodes {limit}")
                nodes = statistics_nodes(lines)
                self.assertGreaterEqual(nodes, limit)
                self.assertLessEqual(nodes, limit + max(1000, limit // 100))
                self.assertIsNotNone(best.group("move"))
                self.assertEqual(engine.quit(), 0)

    def test_one_thread_repeats_its_move_and_count(self):
        engine = self.engine_with(1)
        results = set()
        for _ in range(3):
            search_lines.prepare(engine, "ucinewgame", self.MIDDLEGAME)
            lines, best, _ = search_lines.search(self, engine, "go nodes 50000")
            results.add((best.group(0), statistics_nodes(lines)))
        self.assertEqual(len(results), 1, results)
        self.assertEqual(engine.quit(), 0)

    def test_node_limit_with_other_limits(self):
        # (go command, what ends it): the first limit reached ends the search; below 1 is no limit.
        cases = [
            ("go nodes 2000000 depth 3", "depth"),
            ("go nodes 20000 depth 40", "nodes"),
            ("go nodes 0 depth 4", "depth"),
            ("go nodes -7 depth 4", "depth"),
            ("go nodes 20000 movetime 20000", "nodes"),
        ]
        engine = self.engine_with(2)
        for go, ends_on in cases:
            with self.subTest(go=go):
                search_lines.prepare(engine, self.MIDDLEGAME)
                lines, _, taken = search_lines.search(self, engine, go)
                nodes = statistics_nodes(lines)
                depth = max(int(m.group("depth")) for m in search_lines.pv_lines(lines))
                if ends_on == "depth":
                    self.assertEqual(depth, int(go.split()[-1]))
                else:
                    self.assertLessEqual(nodes, 21000)
                    self.assertLess(taken, 10)
        self.assertEqual(engine.quit(), 0)

    def test_open_ended_search_holds_its_result_past_the_node_limit(self):
        for go, release in [("go infinite nodes 5000", "stop"), ("go ponder nodes 5000 wtime 60000", "ponderhit")]:
            with self.subTest(go=go):
                engine = self.engine_with(2)
                search_lines.prepare(engine, self.MIDDLEGAME)
                engine.send(go)
                held = search_lines.read_for(engine, 0.5)
                self.assertFalse([line for line in held if line.startswith("bestmove")], held)
                engine.send(release)
                lines = engine.read_until(r"^bestmove ", 30)
                self.assertRegex(lines[-1], search_lines.BESTMOVE.pattern)
                self.assertEqual(engine.quit(), 0)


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
