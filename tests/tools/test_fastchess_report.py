"""The reader of fastchess's output behind tools/matches/sprt and tools/matches/soak, on captured runs."""

import math
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "fastchess")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "matches"))
import fastchess_report as report  # noqa: E402


def read(name):
    with open(os.path.join(DATA, name)) as f:
        return f.read()


class ResultBlock(unittest.TestCase):
    def test_sprt_verdict_with_infinite_elo(self):
        # Every game won: fastchess prints "inf +/- -nan".
        r = report.report_parse(read("sprt-h1.out"))
        self.assertEqual((r["first"], r["second"]), ("new", "old"))
        self.assertEqual((r["games"], r["wins"], r["draws"], r["losses"]), (14, 14, 0, 0))
        self.assertEqual(r["penta"], [0, 0, 0, 0, 7])
        self.assertEqual((r["llr"], r["llr_bounds"], r["elo_bounds"]), (3.43, (-2.94, 2.94), (0.0, 200.0)))
        self.assertTrue(math.isinf(r["elo"]) and math.isnan(r["elo_error"]))
        self.assertEqual(r["verdict"], "H1 accepted")
        self.assertEqual(report.report_line(r, "games.pgn"),
                         "new vs old: LLR 3.43 (-2.94, 2.94) [0.00, 200.00] | Elo +inf (nElo +inf) | "
                         "Games 14: W 14 D 0 L 0 | Ptnml [0, 0, 0, 0, 7] | H1 accepted | PGN games.pgn")

    def test_last_block_counts_and_no_verdict(self):
        # Two blocks (after 20 and 24 games): the last one is the result.
        r = report.report_parse(read("sprt-open.out"))
        self.assertEqual((r["games"], r["wins"], r["draws"], r["losses"]), (24, 7, 6, 11))
        self.assertEqual((r["elo"], r["elo_error"], r["nelo"], r["nelo_error"]), (-58.45, 124.68, -69.49, 139.0))
        self.assertIsNone(r["verdict"])
        self.assertTrue(report.report_line(r).endswith("Ptnml [2, 4, 3, 2, 1] | inconclusive"))

    def test_match_without_sprt_and_empty_output(self):
        r = report.report_parse(read("match-warnings.out"))
        self.assertNotIn("llr", r)
        self.assertNotIn("LLR", report.report_line(r))
        self.assertIsNone(report.report_parse("Indexing opening suite...\n"))


class Events(unittest.TestCase):
    def test_captured_warnings_and_time_losses(self):
        # A proxy engine that corrupts some PV lines and answers late now and then.
        events = report.report_events(read("match-warnings.out"))
        self.assertEqual(events["faulty"], dict(warnings=9, time=6, illegal=0, disconnect=0, crashed=0))
        self.assertEqual(sum(events["sorrelwick"].values()), 0)

    def test_attribution_by_side_and_by_name(self):
        text = "\n".join([
            "Finished game 1 (sw vs sw-old): 0-1 {White makes an illegal move}",
            "Finished game 2 (sw-old vs sw): 1-0 {Black's connection stalls}",
            "Finished game 3 (sw vs sw-old): 1-0 {Black disconnects}",
            "Finished game 4 (sw vs sw-old): 1/2-1/2 {Draw by 3-fold repetition}",
            "Warning; Illegal move e1e1 played by sw-old",
            "Warning; No bestmove found from sw because: timeout. Last line was: info from sw-old",
            "Warning; sw-old doesn't have option Foo",
            "Warning; Engine sw is not responsive",
            "Warning; Invalid value for option Hash; x",
        ])
        events = report.report_events(text)
        self.assertEqual(events["sw"], dict(warnings=2, time=0, illegal=1, disconnect=1, crashed=0))
        self.assertEqual(events["sw-old"], dict(warnings=2, time=0, illegal=0, disconnect=1, crashed=0))
        self.assertEqual(events[report.UNATTRIBUTED]["warnings"], 1)

    def test_soak_record_columns(self):
        # PV warnings land in the soak's bad-pv column, warnings naming no engine against
        # the first engine, and Sorrelwick engines are marked for the self-play test.
        text = read("match-warnings.out") + "Warning; Invalid value for option Hash; x\n"
        record = report.report_soak_record(text, 6, "1+0.01", {"sorrelwick"})
        faulty, ours = record["engines"]
        self.assertEqual((faulty["name"], faulty["idName"], ours["idName"]), ("faulty", "faulty", "Sorrelwick"))
        self.assertEqual(faulty["events"], dict(illegalMoves=0, crashes=0, timeForfeits=6, noBestmove=0,
                                                malformedLines=1, illegalPv=9, startFailures=0))
        self.assertEqual(sum(ours["events"].values()), 0)
        self.assertEqual((record["games"], record["result"], record["interrupted"]),
                         (dict(played=6, planned=6), dict(wins=0, draws=0, losses=6), False))


if __name__ == "__main__":
    unittest.main()
