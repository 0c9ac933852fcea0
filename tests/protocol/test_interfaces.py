"""What today's interfaces and test harnesses send beyond the first ten options: Move
Overhead, Clear Hash, Threads and the bench argument."""

import os
import re
import shutil
import subprocess
import tempfile

import harness
import search_lines
from test_book import START_KEY, write_book
from test_shell import listing_line

START_SEARCH = "position startpos"


def statistics_nodes(lines):
    """The node total of the last statistics line."""
    return [int(m.group(1)) for m in (re.match(r"^info time \d+ nodes (\d+) ", line) for line in lines) if m][-1]


class OptionsTest(harness.EngineTestCase):
    def test_threads_and_max_threads_set_one_count(self):
        engine = self.start_engine()
        # Max threads (and Threads on a 32-bit build) stops at the processors this process may use.
        processors = len(os.sched_getaffinity(0))
        cases = [
            ("setoption name Threads value 3", str(min(3, processors) if harness.NARROW_BUILD else 3)),
            ("setoption name Max threads value 2", str(min(2, processors))),
            ("setoption name threads value 1", "1"),
        ]
        for command, value in cases:
            with self.subTest(command=command):
                engine.send(command)
                self.assertEqual(listing_line(engine, "Threads"),
                                 f"option name Threads type spin default {value} min 1 max {harness.THREADS_MAX}")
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
        # search ends at its first check, after depth 1. A small overhead leaves the clock
        # nearly whole to this one move: depth 4 comes long before the first check of the time.
        depths = {}
        for overhead in ("1000", "30"):
            engine = self.start_engine()
            search_lines.prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1",
                                 f"setoption name Move Overhead value {overhead}", START_SEARCH)
            lines, _, _ = search_lines.search(self, engine, "go wtime 1050 btime 1050 movestogo 1 depth 4")
            depths[overhead] = max(int(row.group("depth")) for row in search_lines.pv_lines(lines))
            self.assertEqual(engine.quit(), 0)
        self.assertEqual(depths, {"1000": 1, "30": 4})

    def test_first_line_search_yields_to_a_nearly_empty_clock(self):
        # Its depth-1 search takes some 70000 nodes, its first line some 8000: with 2 ms left
        # the search must end on the clock inside depth 1 (finishing it would take 70 million
        # nodes a second).
        position = "position fen 6k1/p1r5/8/5Q1p/4pNp1/5qP1/P4P1P/1R4K1 b - - 7 52"
        whole = self.start_engine()
        search_lines.prepare(whole, "setoption name OwnBook value false", "setoption name Threads value 1",
                             position)
        depth_one = statistics_nodes(search_lines.search(self, whole, "go depth 1")[0])
        self.assertEqual(whole.quit(), 0)
        engine = self.start_engine()
        search_lines.prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1",
                             "setoption name Move Overhead value 30", position)
        lines, best, _ = search_lines.search(self, engine, "go wtime 9000 btime 2")
        self.assertFalse([line for line in lines if line.startswith("info depth 1 seldepth")], lines)
        self.assertLess(statistics_nodes(lines), depth_one)
        self.assertIsNotNone(best.group("move"))
        self.assertEqual(engine.quit(), 0)


class NodeLimitTest(harness.EngineTestCase):
    MIDDLEGAME = "position fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"

    def engine_with(self, threads):
        engine = self.start_engine()
        search_lines.prepare(engine, "setoption name OwnBook value false", f"setoption name Threads value {threads}")
        return engine

    # Its depth-1 search alone takes some 55000 nodes (a long capture sequence after d4c3), its
    # first line about 2000.
    CAPTURES = "position fen r1b2b1r/pp4pp/2p1k3/q2n4/1n1p4/PBN2Q2/1PP2PPP/R1B2RK1 b - - 1 12"

    @staticmethod
    def poll_interval(limit, threads):
        """Nodes between a thread's checks of the count under go nodes, as the engine sets it."""
        return min(1000, max(1, max(1000, limit // 100) // (4 * threads)))

    def test_node_limit_ends_the_search_near_the_count(self):
        # Every thread checks the count of all at its own check, so once the count has reached
        # the limit each adds at most one interval, wherever the scheduler put it; only a search
        # with no move to play yet goes on, up to the first line shown.
        cases = [(self.MIDDLEGAME, 1, 10000), (self.MIDDLEGAME, 1, 150000), (self.MIDDLEGAME, 4, 10000),
                 (self.MIDDLEGAME, 4, 400000), (self.CAPTURES, 1, 10000), (self.CAPTURES, 4, 25000),
                 (self.CAPTURES, 1, 1000), (self.CAPTURES, 4, 1000), (self.MIDDLEGAME, 8, 3000)]
        for position, threads, limit in cases:
            with self.subTest(position=position, threads=threads, limit=limit):
                engine = self.engine_with(threads)
                search_lines.prepare(engine, position)
                lines, best, _ = search_lines.search(self, engine, f"go nodes {limit}")
                nodes = statistics_nodes(lines)
                first_line = int(re.search(r" nodes (\d+) ", search_lines.pv_lines(lines)[0].group(0)).group(1))
                self.assertGreaterEqual(nodes, limit)
                self.assertLessEqual(nodes, max(limit, first_line) + threads * self.poll_interval(limit, threads))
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
                    self.assertLessEqual(nodes, 20000 + 2 * NodeLimitTest.poll_interval(20000, 2))
                    self.assertLess(taken, 10)  # not the 20 s of movetime
        self.assertEqual(engine.quit(), 0)

    def test_open_ended_search_holds_its_result_past_the_node_limit(self):
        for go, release in [("go infinite nodes 5000", "stop"), ("go ponder nodes 5000 wtime 60000", "ponderhit")]:
            with self.subTest(go=go):
                engine = self.engine_with(2)
                search_lines.prepare(engine, self.MIDDLEGAME)
                engine.send(go)
                # A figure past the limit shows the search went on: the result is held.
                held = engine.read_until(r"^(info .* nodes (\d{5,}|[5-9]\d{3}) .*|bestmove .*)$")
                self.assertFalse([line for line in held if line.startswith("bestmove")], held)
                engine.send(release)
                lines = engine.read_until(r"^bestmove ", 30)
                self.assertRegex(lines[-1], search_lines.BESTMOVE.pattern)
                self.assertEqual(engine.quit(), 0)


def blocks_of(lines):
    """The MultiPV blocks of a search: runs of rows starting at multipv 1."""
    blocks = []
    for row in search_lines.pv_lines(lines):
        if row.group("number") == "1":
            blocks.append([])
        blocks[-1].append(row)
    return blocks


class MultiPvTest(harness.EngineTestCase):
    MIDDLEGAME = NodeLimitTest.MIDDLEGAME

    def check_blocks(self, lines, lines_wanted, depth, requested=True):
        blocks = blocks_of(lines)
        self.assertTrue(blocks)
        for block in blocks:
            moves = [row.group("pv").split()[0] for row in block]
            self.assertEqual(len(moves), len(set(moves)), [row.group(0) for row in block])
            self.assertEqual([int(row.group("number")) for row in block], list(range(1, len(block) + 1)))
            for upper, lower in zip(block, block[1:]):
                if upper.group("depth") == lower.group("depth") and upper.group("kind") == lower.group("kind") == "cp":
                    self.assertGreaterEqual(int(upper.group("value")), int(lower.group("value")),
                                            [row.group(0) for row in block])
            if requested:
                self.assertTrue(all(int(row.group("depth")) <= depth for row in block))
        last = blocks[-1]
        self.assertEqual(len(last), lines_wanted)
        self.assertEqual({int(row.group("depth")) for row in last}, {depth})
        best = search_lines.BESTMOVE.match(lines[-1])
        pv = last[0].group("pv").split()
        self.assertEqual(best.group("move"), pv[0])
        self.assertEqual(best.group("ponder"), pv[1] if len(pv) > 1 else None)

    def test_blocks_on_one_and_many_threads(self):
        cases = [(1, 3, 9), (2, 3, 9), (8, 3, 9), (8, 5, 8), (4, 1, 9), (8, 1, 10)]
        for threads, lines_wanted, depth in cases:
            with self.subTest(threads=threads, multipv=lines_wanted):
                engine = self.start_engine()
                search_lines.prepare(engine, "setoption name OwnBook value false",
                                     f"setoption name Threads value {threads}",
                                     f"setoption name MultiPV value {lines_wanted}", self.MIDDLEGAME)
                lines, _, _ = search_lines.search(self, engine, f"go depth {depth}", timeout=120)
                self.check_blocks(lines, lines_wanted, depth)
                self.assertEqual(engine.quit(), 0)

    def test_one_thread_plays_the_best_row_not_line_one(self):
        # Here the third line searched scores best at depth 11: it is row 1 and the move played.
        engine = self.start_engine()
        search_lines.prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1",
                             "setoption name MultiPV value 3", self.MIDDLEGAME)
        lines, best, _ = search_lines.search(self, engine, "go depth 11", timeout=120)
        self.check_blocks(lines, 3, 11)
        self.assertEqual(best.group("move"), "f3e5")
        self.assertEqual(engine.quit(), 0)

    def test_requested_depth_below_one_still_gives_the_first_iteration(self):
        # The first iteration always completes: its line is shown and its move played.
        for threads, lines_wanted, go in [(1, 1, "go depth 0"), (4, 1, "go depth 0"), (4, 2, "go depth 0"),
                                          (4, 2, "go mate 0")]:
            with self.subTest(threads=threads, multipv=lines_wanted, go=go):
                engine = self.start_engine()
                search_lines.prepare(engine, "setoption name OwnBook value false",
                                     f"setoption name Threads value {threads}",
                                     f"setoption name MultiPV value {lines_wanted}", START_SEARCH)
                lines, _, _ = search_lines.search(self, engine, go)
                self.check_blocks(lines, lines_wanted, 1)
                self.assertEqual(engine.quit(), 0)

    def test_search_ended_inside_a_block_shows_the_last_whole_block(self):
        # A stop sent once a block is whole ends the search inside a later one, as the clock does.
        for threads, go in [(1, "go nodes 300000"), (4, "go nodes 300000"), (4, "go infinite")]:
            with self.subTest(threads=threads, go=go):
                engine = self.start_engine()
                search_lines.prepare(engine, "setoption name OwnBook value false",
                                     f"setoption name Threads value {threads}", "setoption name MultiPV value 3",
                                     self.MIDDLEGAME)
                if go == "go infinite":
                    engine.send(go)
                    lines = engine.read_until(r"^info multipv 3 depth 4 ")
                    engine.send("stop")
                    lines += engine.read_until(r"^bestmove ")
                    search_lines.check_search_lines(self, lines)
                else:
                    lines, _, _ = search_lines.search(self, engine, go)
                last = blocks_of(lines)[-1]
                self.check_blocks(lines, 3, int(last[0].group("depth")), requested=False)
                self.assertEqual(engine.quit(), 0)


class SearchMovesTest(harness.EngineTestCase):
    def test_root_restricted_to_the_legal_moves_named(self):
        # (threads, MultiPV, go, the moves the rows and bestmove may show, rows per final block)
        everything = None
        cases = [
            (1, 1, "go searchmoves a2a3 depth 8", {"a2a3"}, 1),
            (1, 1, "go depth 6 searchmoves h2h4", {"h2h4"}, 1),
            (1, 3, "go searchmoves a2a3 h2h3 depth 6", {"a2a3", "h2h3"}, 2),
            (1, 2, "go searchmoves zz g1f3 e2e5 xx b1c3 e7e5 depth 6", {"g1f3", "b1c3"}, 2),
            (1, 2, "go searchmoves zz e2e5 a1a1 depth 5", everything, 2),
            (1, 1, "go searchmoves depth 5", everything, 1),
            (4, 1, "go searchmoves b1c3 g1f3 depth 9", {"b1c3", "g1f3"}, 1),
            (4, 3, "go searchmoves b1c3 g1f3 d2d4 e2e4 nodes 200000", {"b1c3", "g1f3", "d2d4", "e2e4"}, 3),
        ]
        for threads, lines_wanted, go, allowed, final_rows in cases:
            with self.subTest(threads=threads, go=go):
                engine = self.start_engine()
                search_lines.prepare(engine, "setoption name OwnBook value false",
                                     f"setoption name Threads value {threads}",
                                     f"setoption name MultiPV value {lines_wanted}", "position startpos")
                lines, best, _ = search_lines.search(self, engine, go)
                shown = {row.group("pv").split()[0] for row in search_lines.pv_lines(lines)}
                if allowed is not None:
                    self.assertLessEqual(shown, allowed)
                    self.assertIn(best.group("move"), allowed)
                self.assertEqual(len(blocks_of(lines)[-1]), final_rows)
                self.assertEqual(blocks_of(lines)[-1][0].group("pv").split()[0], best.group("move"))
                self.assertEqual(engine.quit(), 0)

    def test_one_named_move_is_searched_deep_and_other_keywords_end_the_list(self):
        engine = self.start_engine()
        search_lines.prepare(engine, "setoption name OwnBook value false", "position startpos")
        engine.send("go searchmoves e2e4 infinite")
        search_lines.read_for(engine, 0.3)
        engine.send("stop")
        lines = engine.read_until(r"^bestmove ", 10)
        self.assertRegex(lines[-1], r"^bestmove e2e4")
        engine.send("go searchmoves d2d4 ponder wtime 2000 btime 2000")
        search_lines.read_for(engine, 0.3)
        engine.send("ponderhit")
        lines = engine.read_until(r"^bestmove ", 10)
        self.assertRegex(lines[-1], r"^bestmove d2d4")
        lines, best, _ = search_lines.search(self, engine, "go searchmoves c2c4 depth 7")
        self.assertEqual(best.group("move"), "c2c4")
        self.assertEqual(max(int(row.group("depth")) for row in search_lines.pv_lines(lines)), 7)
        self.assertEqual(engine.quit(), 0)


class FiguresTest(harness.EngineTestCase):
    FIGURES = re.compile(r"^info (?:multipv \d+ depth \d+ .*|depth \d+ seldepth \d+ |)time (\d+) nodes (\d+)"
                         r"(?: nps (\d+)|.*)")

    def test_nodes_are_all_threads_and_nps_counts_from_the_start(self):
        for threads in (1, 4):
            with self.subTest(threads=threads):
                engine = self.start_engine()
                search_lines.prepare(engine, "setoption name OwnBook value false",
                                     f"setoption name Threads value {threads}", NodeLimitTest.MIDDLEGAME)
                lines, _, _ = search_lines.search(self, engine, "go depth 12", timeout=120)
                figures = [m for m in (self.FIGURES.match(line) for line in lines) if m]
                self.assertGreater(len(figures), 10)
                counts = [int(m.group(2)) for m in figures]
                # One count for all threads: it never goes back from one line to the next.
                self.assertEqual(counts, sorted(counts), [m.group(0) for m in figures])
                for m in figures:
                    if m.group(3) is not None and int(m.group(1)) > 0:
                        self.assertGreater(int(m.group(3)), 0, m.group(0))
                self.assertEqual(engine.quit(), 0)

    def test_book_move_reports_its_own_time_and_no_nodes(self):
        directory = tempfile.mkdtemp(prefix="sorrelwick_book_")
        self.addCleanup(shutil.rmtree, directory, True)
        book = os.path.join(directory, "book.bin")
        write_book(book, [(START_KEY, "e2e4", 1)])
        engine = self.start_engine()
        search_lines.prepare(engine, f"setoption name BookFile value {book}", "position startpos moves d2d4")
        lines, _, _ = search_lines.search(self, engine, "go movetime 1500")
        searched = self.FIGURES.match(lines[-3])
        self.assertGreaterEqual(int(searched.group(1)), 1500)
        self.assertGreater(int(searched.group(2)), 0)
        search_lines.prepare(engine, "position startpos")
        lines, best, _ = search_lines.search(self, engine, "go depth 5")
        self.assertEqual(best.group("move"), "e2e4")
        row = self.FIGURES.match(lines[0])
        self.assertLess(int(row.group(1)), int(searched.group(1)))  # not the search's before
        self.assertEqual(int(row.group(2)), 0)
        self.assertEqual(statistics_nodes(lines), 0)
        self.assertEqual(engine.quit(), 0)


def openbench_figures(output):
    """The node total and the speed as OpenBench's workers read them from `<engine> bench`: the
    output as ASCII, each figure from the last line that has it, punctuation read as blanks."""
    nodes = nps = None
    for line in reversed(output.decode("ascii").strip().split("\n")):
        line = re.sub(r"[^a-zA-Z0-9 ]+", " ", line).upper()
        found_nodes = re.search(r"([0-9]+ NODES)|(NODES[ ]+[0-9]+)", line)
        found_nps = re.search(r"([0-9]+ NPS)|(NPS[ ]+[0-9]+)", line)
        if found_nodes and nodes is None:
            nodes = int(re.search(r"[0-9]+", found_nodes.group()).group())
        if found_nps and nps is None:
            nps = int(re.search(r"[0-9]+", found_nps.group()).group())
    return nodes, nps


class BenchArgumentTest(harness.EngineTestCase):
    def test_bench_command_line_as_openbench_runs_it(self):
        totals = []
        for _ in range(2):
            run = subprocess.run([harness.engine_path(), "bench"], stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=300)
            self.assertEqual(run.returncode, 0)
            lines = run.stdout.decode("ascii").splitlines()
            self.assertEqual(len([line for line in lines if line.startswith("info string bench position")]), 30)
            last = re.match(r"^(\d+) nodes (\d+) nps$", lines[-1])
            self.assertIsNotNone(last, lines[-1])
            self.assertEqual(openbench_figures(run.stdout), (int(last.group(1)), int(last.group(2))))
            self.assertGreater(int(last.group(2)), 0)
            totals.append(int(last.group(1)))
        self.assertEqual(totals[0], totals[1])
        engine_in_loop = self.start_engine()
        engine_in_loop.send("bench")
        loop_lines = engine_in_loop.read_until(r"^\d+ nodes \d+ nps$", 300)
        self.assertEqual(int(loop_lines[-1].split()[0]), totals[0])
        self.assertEqual(engine_in_loop.quit(), 0)


if __name__ == "__main__":
    harness.main()
