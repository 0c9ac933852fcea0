"""The command loop seen from a GUI: start-up, uci, isready, setoption, guards, input edge cases."""

import os
import tempfile

import harness

UCI_LISTING = [
    "id name Sorrelwick 1.0 beta",
    "id author Wrenhollow",
    f"option name Hash type spin default 16 min 4 max {harness.HASH_MAX}",
    "option name Max threads type spin default 16 min 1 max 16",
    "option name Search Time type spin default 0 min 0 max 3600",
    "option name Search Depth type spin default 0 min 0 max 20",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name BookFile type string default performance.bin",
    "option name Bitbases Path type string default c:/egbb/",
    "option name Bitbases Cache Size type spin default 16 min 16 max 1024",
    "option name MultiPV type spin default 1 min 1 max 10",
    "option name Move Overhead type spin default 1000 min 0 max 5000",
    "option name Clear Hash type button",
    # The count the engine starts with, the processors' up to 16: what an echo must give.
    f"option name Threads type spin default {min(len(os.sched_getaffinity(0)), 16)} min 1 max {harness.THREADS_MAX}",
    "option name UCI_Chess960 type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1000 min 1000 max 2150",
    "option name UCI_ShowWDL type check default false",
    *harness.SYZYGY_LISTING,
    "uciok",
]


def listing_line(engine, name):
    engine.send("uci")
    lines = engine.read_until(r"^uciok$")
    return next(line for line in lines if line.startswith(f"option name {name} type"))


class StartupTest(harness.EngineTestCase):
    def test_banner_uci_listing_and_quit(self):
        engine = self.start_engine()
        engine.send("uci")
        for line in UCI_LISTING:
            engine.expect_line(line)
        engine.send("isready")
        engine.expect_line("readyok")
        self.assertEqual(engine.quit(), 0)
        self.assertEqual(engine.remaining_output(), [])

    def test_end_of_input_exits_with_code_zero(self):
        engine = self.start_engine()
        engine.send("isready")
        engine.expect_line("readyok")
        engine.close_input()
        self.assertEqual(engine.wait(), 0)
        self.assertEqual(engine.stderr(), "")

    def test_read_error_is_fatal(self):
        # A directory as standard input makes the first read fail.
        directory = os.open(tempfile.gettempdir(), os.O_RDONLY)
        try:
            engine = self.start_engine(stdin=directory)
            self.assertEqual(engine.wait(), 1)
        finally:
            os.close(directory)
        self.assertEqual(engine.stderr(), "my_file_read_line(): fgets(): Is a directory\n")

    def test_argument_starts_a_search_then_the_loop(self):
        engine = self.start_engine(args=["search"])
        engine.expect(r"^info depth 1$")
        # Served inside the start-up search, which they must not disturb.
        for line in ["go depth 1", "position fen 8/8/8/8/8/8/8/K1k5 w - - 0 1", "setoption name Hash value 8",
                     "ucinewgame", "perft 1"]:
            engine.send(line)
        engine.send("isready")
        engine.expect(r"^readyok$")
        engine.send("stop")
        lines = engine.sync()
        self.assertFalse([line for line in lines if not line.startswith("info")], lines)
        # The command loop starts from the start position with the options untouched.
        engine.send("perft 1")
        self.assertEqual(engine.read_until(r"^Nodes searched")[-1], "Nodes searched: 20")
        self.assertEqual(listing_line(engine, "Hash"), f"option name Hash type spin default 16 min 4 max {harness.HASH_MAX}")
        engine.send("go depth 2")
        engine.expect(r"^bestmove ")
        self.assertEqual(engine.quit(), 0)

    def test_perft_outside_its_depths_is_ignored(self):
        engine = self.start_engine()
        for command in ["perft 0", "perft -1", "perft 64", "perft x"]:
            with self.subTest(command=command):
                engine.send(command)
                self.assertEqual(engine.sync(), [])
        self.assertEqual(engine.quit(), 0)

    def test_quit_during_the_startup_search(self):
        engine = self.start_engine(args=["x"])
        engine.expect(r"^info depth 1$")
        engine.send("quit")
        self.assertEqual(engine.wait(), 0)
        self.assertFalse([line for line in engine.remaining_output() if line.startswith("bestmove")])


class DispatcherTest(harness.EngineTestCase):
    def test_ignored_lines_get_no_reply(self):
        engine = self.start_engine()
        for line in ["go", "position", "debug on", "hello", " isready", "ISREADY", "isready ",
                     "uci ", "stop", "ponderhit", "ucinewgame", "perft", "setoption", ""]:
            engine.send(line)
        engine.send("isready")
        engine.expect_line("readyok")
        engine.expect_silence()
        self.assertEqual(engine.quit(), 0)

    def test_commands_refused_while_searching_or_holding(self):
        engine = self.start_engine()
        refused = ["setoption name Hash value 64", "position startpos", "go depth 1", "ucinewgame",
                   "perft 1", "eval", "bench", "debug on"]
        # A bare-kings search ends at depth 63 at once and holds its result for "stop".
        engine.send("position fen 8/8/8/8/8/8/8/K1k5 w - - 0 1")
        engine.send("go infinite")
        engine.expect(r"^info depth 63 ")
        for line in refused:
            engine.send(line)
        self.assertFalse([line for line in engine.sync() if not line.startswith("info")])
        engine.send("stop")
        engine.expect(r"^bestmove a1a2")
        engine.send("perft 1")
        self.assertEqual(engine.read_until(r"^Nodes searched")[-1], "Nodes searched: 1")
        # And the same while a search is running.
        engine.send("position startpos")
        engine.send("go infinite")
        engine.expect(r"^info depth 2$")
        for line in refused:
            engine.send(line)
        self.assertFalse([line for line in engine.sync() if not line.startswith("info")])
        engine.send("stop")
        engine.expect(r"^bestmove ")
        engine.send("perft 1")
        self.assertEqual(engine.read_until(r"^Nodes searched")[-1], "Nodes searched: 20")
        self.assertEqual(listing_line(engine, "Hash"), f"option name Hash type spin default 16 min 4 max {harness.HASH_MAX}")
        self.assertEqual(engine.quit(), 0)

    def test_position_and_perft(self):
        engine = self.start_engine()
        engine.send("perft 2")
        self.assertEqual(engine.read_until(r"^Nodes searched")[-1], "Nodes searched: 400")
        engine.send("position startpos moves e2e4 e7e5")
        engine.send("perft 1")
        self.assertEqual(engine.read_until(r"^Nodes searched")[-1], "Nodes searched: 29")
        self.assertEqual(engine.quit(), 0)

    def test_crlf_endings(self):
        engine = self.start_engine()
        engine.send_raw(b"uci\r\n")
        self.assertEqual(engine.read_until(r"^uciok"), UCI_LISTING)
        engine.send_raw(b"setoption name Hash value 64\r\nposition startpos moves e2e4\r\nperft 1\r\n")
        self.assertEqual(engine.read_until(r"^Nodes searched")[-1], "Nodes searched: 20")
        self.assertEqual(listing_line(engine, "Hash"), f"option name Hash type spin default 64 min 4 max {harness.HASH_MAX}")
        engine.send_raw(b"isready\r\n")
        engine.expect_line("readyok")
        engine.send_raw(b"quit\r\n")
        self.assertEqual(engine.wait(), 0)

    def test_long_lines(self):
        engine = self.start_engine()
        # 65535 characters are one line; longer lines arrive in pieces that are not commands.
        engine.send("x" * 65535)
        engine.send("y" * 200000)
        moves = " e2e4 e7e5" + " g1f3 g8f6 f3g1 f6g8" * 3200
        line = "position startpos moves" + moves
        self.assertLessEqual(len(line), 65535)
        engine.send(line)
        engine.send("perft 1")
        self.assertEqual(engine.read_until(r"^Nodes searched")[-1], "Nodes searched: 29")
        engine.send("isready")
        engine.expect_line("readyok")
        self.assertEqual(engine.quit(), 0)

    def test_input_without_final_line_feed(self):
        engine = self.start_engine()
        engine.send_raw(b"isready\nisready")
        engine.expect_line("readyok")
        engine.close_input()
        engine.expect_line("readyok")
        self.assertEqual(engine.wait(), 0)


class SetoptionTest(harness.EngineTestCase):
    def test_values_show_in_the_listing(self):
        engine = self.start_engine()
        cases = [
            ("setoption name Hash value 64", "Hash", f"option name Hash type spin default 64 min 4 max {harness.HASH_MAX}"),
            ("setoption name hash value 32", "Hash", f"option name Hash type spin default 32 min 4 max {harness.HASH_MAX}"),
            ("setoption name Hash  value 8", "Hash", f"option name Hash type spin default 32 min 4 max {harness.HASH_MAX}"),
            ("setoption name Hash", "Hash", f"option name Hash type spin default 32 min 4 max {harness.HASH_MAX}"),
            ("setoption name OwnBook value Yes", "OwnBook", "option name OwnBook type check default Yes"),
            # Listed as used: brought into the range, which a GUI echoing it back then keeps.
            ("setoption name MultiPV value 25", "MultiPV", "option name MultiPV type spin default 10 min 1 max 10"),
            ("setoption name BookFile value my book.bin", "BookFile",
             "option name BookFile type string default my book.bin"),
        ]
        for command, name, expected in cases:
            with self.subTest(command=command):
                engine.send(command)
                self.assertEqual(listing_line(engine, name), expected)
        self.assertEqual(engine.quit(), 0)

    def test_out_of_range_values_do_not_break_the_engine(self):
        engine = self.start_engine()
        engine.sync()  # tables and workers exist from here on
        for command in ["setoption name Hash value -5", "setoption name Hash value 2",
                        "setoption name Max threads value 0", "setoption name Max threads value 99",
                        "setoption name MultiPV value 0", "setoption name Bitbases Cache Size value 99999"]:
            engine.send(command)
        self.assertEqual(engine.sync(), [harness.EGBB_NOT_LOADED])
        engine.send("ucinewgame")
        engine.send("position startpos")
        engine.send("perft 1")
        self.assertEqual(engine.read_until(r"^Nodes searched")[-1], "Nodes searched: 20")
        self.assertEqual(engine.quit(), 0)

    def test_raised_thread_count_gets_its_workers(self):
        engine = self.start_engine()
        engine.send("setoption name Max threads value 1")
        engine.send("position startpos")
        engine.send("go depth 4")
        engine.expect(r"^bestmove ")
        engine.send("setoption name Max threads value 4")
        engine.send("go depth 6")
        engine.expect(r"^bestmove ", timeout=60)
        self.assertEqual(engine.quit(), 0)

    def test_bitbase_library_reload(self):
        library_dir = os.environ.get("SORRELWICK_EGBB_RECORDER_DIR")
        if not library_dir:
            self.skipTest("no test bitbase library")
        engine = self.start_engine()
        engine.send(f"setoption name Bitbases Path value {library_dir}")
        self.assertEqual(engine.sync(), [])
        engine.send("setoption name Bitbases Cache Size value 32")
        self.assertEqual(engine.sync(), [])
        engine.send("setoption name Bitbases Path value /nonexistent/")
        self.assertEqual(engine.sync(), [harness.EGBB_NOT_LOADED])
        self.assertEqual(engine.quit(), 0)

    def test_library_at_start(self):
        library_dir = os.environ.get("SORRELWICK_EGBB_RECORDER_DIR")
        if not library_dir:
            self.skipTest("no test bitbase library")
        with tempfile.TemporaryDirectory() as cwd:
            # The default path "c:/egbb/" is relative on this system.
            os.makedirs(os.path.join(cwd, "c:", "egbb"))
            os.symlink(os.path.join(library_dir, "egbbdll.so"), os.path.join(cwd, "c:", "egbb", "egbbdll.so"))
            engine = self.start_engine(cwd=cwd, read_banner=False)
            engine.read_banner(bitbases_loaded=True)
            engine.send("isready")
            engine.expect_line("readyok")
            self.assertEqual(engine.quit(), 0)


if __name__ == "__main__":
    harness.main()
