"""Strength levels as a GUI sets them: UCI_LimitStrength and UCI_Elo listed and read, the
full engine untouched with the limit off, and with it on a move that is legal, among the
lines searched, reported with its own score, and never a piece left hanging at once above
the lowest levels."""

import re

import harness
from search_lines import PV_LINE, prepare, read_for, search

MIDDLEGAME = "r1bq1rk1/ppp1ppbp/2np1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 5 8"
# Positions with several playable moves, for the choice among lines.
POSITIONS = [
    "startpos",
    f"fen {MIDDLEGAME}",
    "fen r2q1rk1/pp1bbppp/2nppn2/8/3NP3/2N1B3/PPPQBPPP/R3K2R w KQ - 4 9",
    "fen 6k1/pp3ppp/4p3/8/2Pr4/1P4P1/P4P1P/3R2K1 w - - 0 28",
]
# The knight on h4 is attacked by the g5 pawn and h4g2 is its only escape: every other move
# loses it for at most a pawn.
KNIGHT_ATTACKED = "8/2k2p2/4p3/1p4p1/pP2p2N/P7/8/7K w - - 0 1"
BENCH_SIGNATURE = "6596989"
# Ten minutes: every level ends on its node budget long before the clock could matter,
# however busy the machine.
CLOCK = "go wtime 600000 btime 600000"


def option_lines(engine):
    engine.send("uci")
    lines = engine.read_until(r"^uciok$")
    return [line for line in lines if line.startswith("option name ")]


def final_nodes(lines):
    statistics = [re.match(r"^info time \d+ nodes (\d+) ", line) for line in lines]
    return int([m for m in statistics if m][-1].group(1))


class StrengthCase(harness.EngineTestCase):
    def engine(self, *commands):
        engine = self.start_engine()
        prepare(engine, "setoption name OwnBook value false", "setoption name Max threads value 1", *commands)
        return engine

    def legal_moves(self, engine, position):
        engine.send(f"position {position}")
        engine.send("perft 1")
        lines = engine.read_until(r"^Nodes searched: ")
        return {m.group(1) for m in (re.match(r"^([a-h][1-8][a-h][1-8][nbrq]?): 1$", line) for line in lines) if m}


def strength_and_earlier(options):
    """The listing without the Syzygy options, which come after the strength ones."""
    return [line for line in options if not line.startswith("option name Syzygy")]


class OptionsTest(StrengthCase):
    def test_listed_after_the_other_options_and_read(self):
        engine = self.start_engine()
        options = strength_and_earlier(option_lines(engine))
        self.assertEqual(options[0].split(" type ")[0], "option name Hash")
        # The pair follows the options before it; later additions may follow it.
        pair = options.index("option name UCI_LimitStrength type check default false")
        self.assertEqual(options[pair - 1], "option name UCI_Chess960 type check default false")
        self.assertEqual(options[pair:pair + 2], ["option name UCI_LimitStrength type check default false",
                                                  "option name UCI_Elo type spin default 1000 min 1000 max 2150"])
        engine.send("setoption name uci_limitstrength value true")
        engine.send("setoption name UCI_Elo value 1500")
        self.assertEqual(option_lines(engine)[pair:pair + 2],
                         ["option name UCI_LimitStrength type check default true",
                          "option name UCI_Elo type spin default 1500 min 1000 max 2150"])

    def test_the_level_sets_the_work_per_move(self):
        # The same command: a lower level searches fewer nodes, the full engine all it is
        # given (more than the levels' budgets).
        nodes = []
        for commands in (["setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1000"],
                         ["setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1800"],
                         ["setoption name UCI_LimitStrength value false"]):
            engine = self.engine(*commands, f"position fen {MIDDLEGAME}")
            lines, _, _ = search(self, engine, "go nodes 200000")
            nodes.append(final_nodes(lines))
            engine.quit()
        self.assertLess(nodes[0], nodes[1])
        self.assertLess(nodes[1], nodes[2])
        self.assertGreaterEqual(nodes[2], 200000)

    def test_the_budget_holds_on_the_opponents_time(self):
        # Pondering or analysing, a limited search ends at its budget and its result waits
        # for the interface: a second of pondering must not make a stronger move.
        for go, release in (("go infinite", "stop"), (f"go ponder {CLOCK[3:]}", "ponderhit")):
            with self.subTest(go=go):
                engine = self.engine("setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1200",
                                     f"position fen {MIDDLEGAME}")
                engine.send(go)
                waiting = read_for(engine, 1.0)
                self.assertFalse([line for line in waiting if line.startswith("bestmove")], waiting)
                engine.send(release)
                lines = waiting + engine.read_until(r"^bestmove ")
                self.assertLess(final_nodes(lines), 20000)
                engine.quit()

    def test_one_searcher_whatever_the_threads(self):
        # At 2000 there is no choice: on one thread the same search gives the same move and
        # node count every time, however many threads are set.
        results = set()
        engine = self.engine("setoption name Threads value 4", "setoption name UCI_LimitStrength value true",
                             "setoption name UCI_Elo value 2000", f"position fen {MIDDLEGAME}")
        for _ in range(3):
            engine.send("ucinewgame")
            lines, best, _ = search(self, engine, CLOCK)
            results.add((best.group(0), final_nodes(lines)))
        self.assertEqual(len(results), 1, results)

    def test_bench_signature_whatever_the_limit(self):
        for limit in ("false", "true"):
            engine = self.engine(f"setoption name UCI_LimitStrength value {limit}", "setoption name UCI_Elo value 1400")
            engine.send("bench")
            result = engine.expect(r"^\d+ nodes \d+ nps$", timeout=120).group(0)
            self.assertTrue(result.startswith(BENCH_SIGNATURE + " "), result)
            engine.quit()


class ChoiceTest(StrengthCase):
    def check_choice(self, engine, position, lines, best, shown):
        """The move is legal, and the last row 1 printed is its line: the interface shows
        the move played with its own score and ponder move."""
        move = best.group("move")
        self.assertIn(move, self.legal_moves(engine, position))
        rows = [m for m in (PV_LINE.match(line) for line in lines) if m]
        self.assertTrue(all(int(m.group("number")) <= shown for m in rows), "a row the GUI did not ask for")
        last = [m for m in rows if m.group("number") == "1"][-1]
        pv = last.group("pv").split()
        self.assertEqual(pv[0], move)
        if best.group("ponder"):
            self.assertEqual(pv[1], best.group("ponder"))
        return rows, last

    def test_the_move_is_legal_and_one_of_the_searched_lines(self):
        # All four searched lines shown: the line played is one the search reported, at
        # the depth and with the score it had there.
        engine = self.engine("setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1000",
                             "setoption name MultiPV value 4")
        played_below_the_best = 0
        for position in POSITIONS:
            for _ in range(4):
                engine.send("ucinewgame")
                engine.send(f"position {position}")
                lines, best, _ = search(self, engine, CLOCK)
                rows, last = self.check_choice(engine, position, lines, best, shown=4)
                searched = {(m.group("pv").split()[0], m.group("depth"), m.group("value")) for m in rows[:-1]}
                self.assertIn((best.group("move"), last.group("depth"), last.group("value")), searched)
                best_score = max(int(m.group("value")) for m in rows if int(m.group("depth")) == int(last.group("depth")))
                played_below_the_best += int(last.group("value")) < best_score
        self.assertGreater(played_below_the_best, 0, "the lowest level always played the best line")

    def test_one_line_shown_still_reports_the_move_played(self):
        engine = self.engine("setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1000")
        for position in POSITIONS:
            for _ in range(3):
                engine.send(f"position {position}")
                lines, best, _ = search(self, engine, CLOCK)
                self.check_choice(engine, position, lines, best, shown=1)

    def test_no_piece_left_hanging_above_the_lowest_levels(self):
        for elo in (1200, 1600, 2000):
            engine = self.engine("setoption name UCI_LimitStrength value true", f"setoption name UCI_Elo value {elo}",
                                 f"position fen {KNIGHT_ATTACKED}")
            for _ in range(12):
                _, best, _ = search(self, engine, CLOCK)
                self.assertEqual(best.group("move"), "h4g2", f"UCI_Elo {elo}")
            engine.quit()


if __name__ == "__main__":
    harness.main()
