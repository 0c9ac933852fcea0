"""Searches driven as a GUI drives them: go and its limits, stop, ponderhit, commands
served during a search, MultiPV, mate scores, and roots with no or one legal move."""

import re

import harness
from search_lines import BESTMOVE, check_search_lines, prepare, pv_lines, read_for, search

MIDDLEGAME = "r1bq1rk1/ppp1ppbp/2np1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 5 8"
ONE_MOVE = "7k/5K2/6N1/8/8/8/8/8 b - - 0 1"  # h8h7 is the only legal move
START_MOVES = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4", "f2f3",
               "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"}


class SearchCase(harness.EngineTestCase):
    def engine(self, *commands):
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", *commands)
        return engine

    def depth_lines(self, lines):
        return [int(m.group(1)) for m in (re.match(r"^info depth (\d+)$", line) for line in lines) if m]


class GoLimitsTest(SearchCase):
    def test_depth_searches_every_depth_up_to_the_limit(self):
        engine = self.engine("position startpos")
        lines, best, _ = search(self, engine, "go depth 5")
        self.assertEqual(self.depth_lines(lines), [1, 2, 3, 4, 5])
        self.assertIn(best.group("move"), START_MOVES)
        self.assertTrue(lines[-3].startswith("info time "), lines[-3:])
        self.assertTrue(lines[-2].startswith("info hashfull "), lines[-3:])
        # The same engine answers the next go as well.
        lines, best, _ = search(self, engine, "go depth 1")
        self.assertEqual(self.depth_lines(lines), [1])
        self.assertEqual(engine.quit(), 0)

    def test_movetime_ends_at_the_fixed_time(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        lines, best, taken = search(self, engine, "go movetime 700")
        self.assertIsNotNone(best.group("move"))
        # The engine's clock starts after the command is sent (it counts whole milliseconds,
        # on Windows in ticks of up to 16 ms); the ceiling is for a search that reads the time
        # as a soft limit (ten times as long), with room for a loaded machine.
        self.assertGreater(taken, 0.65)
        self.assertLess(taken, 5.0)
        self.assertEqual(engine.quit(), 0)

    def test_clock_of_the_side_to_move_counts(self):
        engine = self.engine("position startpos moves e2e4")
        # Black has 1.5 s: at most 0.21 s for this move. White's ten minutes would keep the
        # search going for at least 5.7 s (a fifth of its share at a clear lead).
        lines, best, taken = search(self, engine, "go wtime 600000 btime 1500 winc 0 binc 0 movestogo 20")
        self.assertLess(taken, 4.0)
        # Ten seconds for five moves: a stable search ends after about two of them.
        lines, best, taken = search(self, engine, "go wtime 10000 btime 10000 winc 100 binc 100 movestogo 5")
        self.assertLess(taken, 9.0)
        self.assertEqual(engine.quit(), 0)

    def test_clock_without_time_left_answers_after_depth_one(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        for go in ["go wtime 1000 btime 1000", "go wtime -40 btime 5000"]:
            lines, best, taken = search(self, engine, go)
            self.assertEqual(self.depth_lines(lines), [1], go)
            self.assertIsNotNone(best.group("move"))
        self.assertEqual(engine.quit(), 0)

    def test_search_depth_option_overrides_the_command(self):
        engine = self.engine("setoption name Search Depth value 3", "position startpos")
        lines, _, _ = search(self, engine, "go depth 1")
        self.assertEqual(self.depth_lines(lines), [1, 2, 3])
        self.assertEqual(engine.quit(), 0)

    def test_go_without_limits_on_one_legal_move_stops_at_depth_four(self):
        engine = self.engine(f"position fen {ONE_MOVE}")
        lines, best, _ = search(self, engine, "go depth 30")
        self.assertEqual(best.group("move"), "h8h7")
        self.assertEqual(self.depth_lines(lines), [1, 2, 3, 4])
        self.assertEqual(engine.quit(), 0)


class OpenEndedTest(SearchCase):
    def test_infinite_waits_for_stop(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        engine.send("go infinite wtime 1000 btime 1000")  # the clock would end it after depth 1
        lines = engine.read_until(r"^(info depth 3|bestmove .*)$")
        self.assertFalse([line for line in lines if line.startswith("bestmove")], lines)
        engine.send("stop")
        rest = engine.read_until(r"^bestmove ", 5)
        check_search_lines(self, lines + rest)
        self.assertIsNotNone(BESTMOVE.match(rest[-1]).group("move"))
        # Idle again: a second stop prints nothing.
        engine.send("stop")
        self.assertEqual(engine.sync(), [])
        self.assertEqual(engine.quit(), 0)

    def test_ponder_then_ponderhit_plays_on_the_clock(self):
        engine = self.engine("position startpos moves e2e4")
        engine.send("go ponder wtime 60000 btime 2000")
        # Black's 2 s allow at most 0.45 s; the once-a-second figures show a second has passed.
        lines = engine.read_until(r"^(info time [1-9]\d{3,} .*|bestmove .*)$")
        self.assertFalse([line for line in lines if line.startswith("bestmove")], lines)
        # The limits count from the start of the search, which is long past them: the next
        # check ends it.
        engine.send("ponderhit")
        rest = engine.read_until(r"^bestmove ")
        check_search_lines(self, lines + rest)
        self.assertEqual(engine.quit(), 0)

    def test_open_ended_search_goes_past_its_depth_until_ponderhit(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        engine.send("go infinite depth 3")
        lines = engine.read_until(r"^(info depth 5|bestmove .*)$")
        self.assertFalse([line for line in lines if line.startswith("bestmove")], lines)
        engine.send("ponderhit")
        rest = engine.read_until(r"^bestmove ", 5)
        self.assertIsNotNone(BESTMOVE.match(rest[-1]).group("move"))
        self.assertEqual(engine.quit(), 0)

    def test_a_result_held_after_depth_63_waits_for_ponderhit(self):
        # Bare kings: every depth is over at once, and nothing is printed until ponderhit.
        engine = self.engine("position fen 8/8/4k3/8/8/3K4/8/8 w - - 0 1")
        engine.send("go ponder")
        lines = read_for(engine, 2.0)
        self.assertFalse([line for line in lines if line.startswith("bestmove")], lines)
        engine.send("ponderhit")
        rest = engine.read_until(r"^bestmove ", 5)
        self.assertIsNotNone(BESTMOVE.match(rest[-1]).group("move"))
        self.assertEqual(engine.quit(), 0)


class DuringSearchTest(SearchCase):
    def test_isready_and_uci_are_answered_while_searching(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        engine.send("go infinite")
        read_for(engine, 0.3)
        for command, answer in [("isready", r"^readyok$"), ("uci", r"^uciok$"), ("isready", r"^readyok$")]:
            engine.send(command)
            lines = engine.read_until(answer, 2.0)
            self.assertFalse([line for line in lines if line.startswith("bestmove")], lines)
        # Commands that would disturb the search are ignored; several waiting lines are served in order.
        engine.send(f"position fen {ONE_MOVE}\ngo depth 1\nsetoption name MultiPV value 4\nucinewgame\nisready\nstop")
        lines = engine.read_until(r"^bestmove ", 5)
        self.assertIn("readyok", lines)
        self.assertEqual(len([line for line in lines if line.startswith("bestmove")]), 1)
        # The position and the options are still those of before.
        lines, best, _ = search(self, engine, "go depth 2")
        self.assertNotEqual(best.group("move"), "h8h7")
        self.assertFalse([m for m in pv_lines(lines) if m.group("number") != "1"])
        self.assertEqual(engine.quit(), 0)

    def test_quit_during_search_ends_without_bestmove(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        engine.send("go infinite")
        read_for(engine, 0.5)
        engine.send("quit")
        self.assertEqual(engine.wait(5), 0)
        rest = engine.remaining_output()
        self.assertFalse([line for line in rest if line.startswith("bestmove")], rest)

    def test_end_of_input_during_search_ends_without_bestmove(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        engine.send("go wtime 100000 btime 100000")
        read_for(engine, 0.5)
        engine.close_input()
        self.assertEqual(engine.wait(5), 0)
        rest = engine.remaining_output()
        self.assertFalse([line for line in rest if line.startswith("bestmove")], rest)
        self.assertEqual(engine.stderr(), "")

    def test_stop_during_the_first_iteration_still_gives_a_move(self):
        engine = self.engine(f"position fen {MIDDLEGAME}")
        engine.send("go infinite\nstop")
        lines = engine.read_until(r"^bestmove ", 5)
        self.assertIsNotNone(BESTMOVE.match(lines[-1]).group("move"))
        self.assertEqual(engine.quit(), 0)


class ReportTest(SearchCase):
    def test_multipv_three_prints_blocks_of_three_ordered_lines(self):
        engine = self.engine("setoption name Max threads value 1", "setoption name MultiPV value 3",
                             f"position fen {MIDDLEGAME}")
        lines, best, _ = search(self, engine, "go depth 5")
        rows = pv_lines(lines)
        self.assertTrue(rows)
        self.assertEqual(len(rows) % 3, 0)
        for at in range(0, len(rows), 3):
            self.assertEqual([m.group("number") for m in rows[at:at + 3]], ["1", "2", "3"])
        # The closing block holds three different moves, best first.
        last = rows[-3:]
        self.assertEqual(len({m.group("pv").split()[0] for m in last}), 3)
        scores = [int(m.group("value")) for m in last]
        self.assertEqual(scores, sorted(scores, reverse=True))
        self.assertEqual(best.group("move"), last[0].group("pv").split()[0])
        self.assertEqual(self.depth_lines(lines), [1, 2, 3, 4, 5])
        self.assertEqual(engine.quit(), 0)

    def test_multipv_cut_inside_the_first_block_still_scores_the_move(self):
        # Under a second on the clock the engine answers at its first check, inside depth 1.
        engine = self.engine("setoption name Max threads value 1", "setoption name MultiPV value 3",
                             "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
        lines, best, _ = search(self, engine, "go wtime 50 btime 50")
        rows = pv_lines(lines)
        self.assertTrue(rows, "no scored line before bestmove")
        self.assertEqual(rows[0].group("number"), "1")
        self.assertEqual(best.group("move"), rows[0].group("pv").split()[0])
        self.assertEqual(engine.quit(), 0)

    def test_multipv_above_the_legal_moves_reports_each_move(self):
        engine = self.engine("setoption name Max threads value 1", "setoption name MultiPV value 5",
                             "position fen 7k/8/8/8/8/8/8/K6q w - - 0 1")
        lines, best, _ = search(self, engine, "go depth 3")
        self.assertEqual({m.group("number") for m in pv_lines(lines)}, {"1", "2"})
        self.assertIn(best.group("move"), {"a1a2", "a1b2"})
        self.assertEqual(engine.quit(), 0)

    def test_mate_scores(self):
        engine = self.engine("position fen 7k/8/8/8/8/8/1R6/R5K1 w - - 0 1")
        lines, best, _ = search(self, engine, "go depth 6")
        final = pv_lines(lines)[-1]
        self.assertEqual((final.group("kind"), final.group("value")), ("mate", "2"), final.group(0))
        self.assertEqual(best.group("move"), "a1a7")
        prepare(engine, "position fen 7k/R7/8/8/8/8/1R6/6K1 b - - 0 1")
        lines, best, _ = search(self, engine, "go depth 6")
        final = pv_lines(lines)[-1]
        self.assertEqual((final.group("kind"), final.group("value")), ("mate", "-1"), final.group(0))
        self.assertEqual(best.group("move"), "h8g8")
        self.assertEqual(engine.quit(), 0)

    def test_checkmate_and_stalemate_at_the_root(self):
        engine = self.engine()
        for fen, score in [("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate 0"), ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0")]:
            prepare(engine, f"position fen {fen}")
            lines, best, _ = search(self, engine, "go wtime 1000 btime 1000", timeout=10)
            self.assertEqual(lines[-2:], [f"info depth 0 score {score}", "bestmove (none)"], fen)
            self.assertEqual(self.depth_lines(lines), [], fen)
            self.assertEqual(pv_lines(lines), [], fen)
        self.assertEqual(engine.quit(), 0)


class StartupSearchTest(SearchCase):
    def test_argument_search_reports_and_stops_without_bestmove(self):
        engine = self.start_engine(args=["x"])
        lines = engine.read_until(r"^info multipv ")
        # A new position is ignored while the start-up search runs.
        engine.send(f"position fen {ONE_MOVE}")
        engine.send("stop")
        lines += engine.sync()
        check_search_lines(self, lines)
        self.assertFalse([line for line in lines if line.startswith("bestmove")], lines)
        # The command loop then starts from the start position.
        prepare(engine, "setoption name OwnBook value false")
        _, best, _ = search(self, engine, "go depth 3")
        self.assertIn(best.group("move"), START_MOVES)
        self.assertEqual(engine.quit(), 0)

    def test_quit_ends_the_startup_search(self):
        engine = self.start_engine(args=["x"])
        read_for(engine, 0.3)
        engine.send("quit")
        self.assertEqual(engine.wait(5), 0)


if __name__ == "__main__":
    harness.main()
