"""The Windows executables under wine, driven through pipes: the platform layer alone,
the bitbase loader with the recording DLL, and the engine itself, compared with the
Linux build where a Linux engine is given.

Started by run_wine_tests.py, which sets up the environment:
  SORRELWICK_ENGINE           command that runs sorrelwick.exe under wine
  SORRELWICK_PLATFORM_CHECK   command that runs platform_check.exe under wine
  SORRELWICK_LOADER_CHECK     command that runs egbb_loader_check.exe under wine
  SORRELWICK_WIN_RECORDER_DIR, SORRELWICK_WIN_NO_PROBE_DIR
                              the recording DLLs' folders as Windows paths
  SORRELWICK_RECORDER_DIR     the recording DLL's folder as a Unix path
  SORRELWICK_LINUX_ENGINE     the Linux build (optional: the comparisons are skipped)
  SORRELWICK_OTHER_ENGINES    commands of further executables (the processor levels of the
                              download) to compare with it too, separated by os.pathsep
"""

import os
import re
import subprocess
import time

import harness

STATISTICS = re.compile(r"^info time (\d+) nodes (\d+) nps (\d+) cpuload (\d+)$")
BESTMOVE = re.compile(r"^bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder [a-h][1-8][a-h][1-8][qrbn]?)?$")
# Start-up takes longer under wine, and the machine may be busy.
WINE_TIMEOUT = 30.0


def start(testcase, variable, **kwargs):
    engine = harness.Engine(binary=os.environ[variable], **kwargs)
    testcase.addCleanup(engine.kill)
    return engine


class PlatformTest(harness.EngineTestCase):
    """platform_check.exe: the input queue, threads, clocks and the exit past a waiting reader."""

    def start_check(self):
        check = start(self, "SORRELWICK_PLATFORM_CHECK")
        match = check.expect(r"^ready processors (\d+) library (\S+)$", WINE_TIMEOUT, skip=False)
        self.assertGreaterEqual(int(match.group(1)), 1)
        self.assertEqual(match.group(2), "egbbdll.dll")
        return check

    def test_poll_without_input_does_not_block(self):
        check = self.start_check()
        check.send("poll 700")
        calls = int(check.expect(r"^poll none (\d+)$", 10, skip=False).group(1))
        self.assertGreater(calls, 20)  # a blocking test would have made one call, however fast the machine
        check.close_input()
        check.expect_line("end 0")
        self.assertEqual(check.wait(), 0)

    def test_poll_sees_a_line_that_arrives_later(self):
        check = self.start_check()
        check.send("poll 20000")
        time.sleep(0.5)
        check.send("hello")
        check.expect_line("poll input", 5)
        check.expect_line("line 5 [hello]")
        # Half a line is not input yet; the reader then waits for the rest.
        check.send_raw(b"poll 1000\npart")
        check.expect(r"^poll none \d+$", 10, skip=False)
        check.send_raw(b"ial\r\n")
        check.expect_line("line 7 [partial]")
        check.close_input()
        check.expect_line("end 0")
        self.assertEqual(check.wait(), 0)

    def test_lines_and_pieces(self):
        check = self.start_check()
        check.send_raw(b"a\r\n\r\n\n b c \r\nlast\r")
        for expected in ["line 1 [a]", "line 0 []", "line 0 []", "line 5 [ b c ]"]:
            check.expect_line(expected)
        check.send_raw(b"\n" + b"x" * 70000 + b"\n")
        check.expect_line("line 4 [last]")
        check.expect_line("line 65535 [" + "x" * 65535 + "]")
        check.expect_line("line 4465 [" + "x" * 4465 + "]")
        # Far more than the queue holds, in one write: nothing lost, nothing reordered.
        check.send_raw(b"".join(b"%06d%s\n" % (i, b"y" * 94) for i in range(6000)))
        for i in range(6000):
            check.expect_line("line 100 [%06d%s]" % (i, "y" * 94))
        check.send_raw(b"no line feed")
        check.close_input()
        check.expect_line("line 12 [no line feed]")
        check.expect_line("end 0")
        self.assertEqual(check.wait(), 0)

    def test_end_of_input_counts_as_input(self):
        check = self.start_check()
        check.send("poll 20000")
        time.sleep(0.5)
        check.close_input()
        check.expect_line("poll input", 5)
        check.expect_line("end 0")
        self.assertEqual(check.wait(), 0)

    def test_exit_while_the_reader_waits(self):
        check = self.start_check()
        check.send("poll 300")
        check.expect(r"^poll none \d+$", 10)
        check.send("exit")  # the input stays open: the reader thread is inside ReadFile
        self.assertEqual(check.wait(10), 0)

    def test_a_solver_thread_takes_the_idle_priority(self):
        check = self.start_check()
        check.send("idle")
        match = check.expect(r"^idle (\d+) (-?\d+)$", WINE_TIMEOUT, skip=False)
        self.assertEqual(match.group(1), "1")
        self.assertEqual(int(match.group(2)), -15)  # THREAD_PRIORITY_IDLE
        check.close_input()
        check.expect_line("end 0")
        self.assertEqual(check.wait(), 0)

    def test_deep_stacks_and_clocks(self):
        check = self.start_check()
        check.send("stack")
        check.expect_line("stack ok", WINE_TIMEOUT)
        # A thread the system cannot start is reported, and the process goes on.
        check.send("refuse")
        check.expect_line("refuse ok", WINE_TIMEOUT)
        check.send("clocks")
        match = check.expect(r"^clocks (\d+) (\d+)$", 10, skip=False)
        tick_ms, cpu_ms = int(match.group(1)), int(match.group(2))
        # At least the 300 ms it waited for; seconds, not milliseconds, only past a real fault.
        self.assertTrue(300 <= tick_ms < 10000, tick_ms)
        self.assertTrue(0 < cpu_ms <= tick_ms + 50, (tick_ms, cpu_ms))
        check.close_input()
        check.expect_line("end 0")
        self.assertEqual(check.wait(), 0)


class BitbaseLoaderTest(harness.EngineTestCase):
    def test_loader_against_the_recording_library(self):
        command = [os.environ["SORRELWICK_LOADER_CHECK"], os.environ["SORRELWICK_WIN_RECORDER_DIR"],
                   os.environ["SORRELWICK_WIN_NO_PROBE_DIR"]]
        result = subprocess.run(command, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"egbb_loader_check: \d+ passed, 0 failed")

    def test_engine_loads_the_library_from_the_option(self):
        record = os.path.join(os.environ["SORRELWICK_RECORDER_DIR"], "egbb_record.txt")
        if os.path.exists(record):
            os.remove(record)
        directory = os.environ["SORRELWICK_WIN_RECORDER_DIR"]
        engine = start(self, "SORRELWICK_ENGINE")
        engine.read_banner()
        engine.send(f"setoption name Bitbases Path value {directory}")
        self.assertEqual(engine.sync(WINE_TIMEOUT), [])
        with open(record) as f:
            self.assertEqual(f.read(), f"load {directory} {16 << 20} 1\n")
        # The search probes an endgame from its threads: side, kings, then (piece, square) pairs.
        engine.send("position fen 7k/8/8/8/8/3Q4/8/K7 w - - 0 1")
        engine.send("go depth 6")
        engine.expect(BESTMOVE.pattern, WINE_TIMEOUT)
        with open(record) as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[1], r"^probe [01] \d+ \d+ (2 \d+|0 0) 0 0 0 0$")
        self.assertTrue(all(0 <= int(n) < 64 for n in lines[1].split()[1:]), lines[1])
        engine.send("setoption name Bitbases Cache Size value 48")
        self.assertEqual(engine.sync(), [])
        with open(record) as f:
            self.assertEqual(f.read(), f"load {directory} {48 << 20} 1\n")
        engine.send("setoption name Bitbases Path value c:/no-such-folder/")
        self.assertEqual(engine.sync(), [harness.EGBB_NOT_LOADED])
        self.assertEqual(engine.quit(), 0)


class EngineTest(harness.EngineTestCase):
    """sorrelwick.exe through pipes, as a GUI on Windows drives it."""

    def start_engine(self, args=(), read_banner=True, **kwargs):
        engine = start(self, "SORRELWICK_ENGINE", args=args, **kwargs)
        if read_banner:
            engine.expect_line(harness.BANNER, WINE_TIMEOUT)
            engine.expect_line(harness.EGBB_NOT_LOADED)
        return engine

    def test_uci_isready_position_go_depth(self):
        engine = self.start_engine()
        engine.send("uci")
        lines = engine.read_until(r"^uciok$")
        self.assertEqual(lines[:2], ["id name Sorrelwick 1.0 beta", "id author Wrenhollow"])
        self.assertTrue(all(line.startswith("option name ") for line in lines[2:-1]), lines)
        engine.send("isready")
        engine.expect_line("readyok", WINE_TIMEOUT)
        engine.send("position startpos moves e2e4 e7e5 g1f3")
        engine.send("go depth 5")
        lines = engine.read_until(r"^bestmove", WINE_TIMEOUT)
        self.assertRegex(lines[-1], BESTMOVE)
        self.assertIn("info depth 5", lines)
        self.assertTrue(any(re.match(r"^info multipv 1 depth 5 seldepth \d+ score cp -?\d+ ", line)
                            for line in lines), lines)
        self.assertEqual(engine.quit(), 0)

    def test_go_movetime(self):
        engine = self.start_engine()
        engine.sync(WINE_TIMEOUT)
        started = time.monotonic()
        engine.send("go movetime 1500")
        lines = engine.read_until(r"^bestmove", 20)
        elapsed = time.monotonic() - started
        self.assertRegex(lines[-1], BESTMOVE)
        # The engine's clock starts after the command was sent (in ticks of up to 16 ms); the
        # ceiling is for a search that reads the time as a soft limit (ten times as long), with
        # room for a loaded machine.
        self.assertTrue(1.45 <= elapsed < 10.0, elapsed)
        self.assertEqual(engine.quit(), 0)

    def test_go_infinite_keeps_searching_while_no_input_arrives(self):
        engine = self.start_engine()
        engine.sync(WINE_TIMEOUT)
        engine.send("go infinite")
        nodes = []
        # The once-a-second figures: four of them are four seconds without input.
        for _ in range(4):
            match = engine.expect(r"^(info time \d+ nodes (\d+) nps \d+ cpuload \d+|bestmove .*)$")
            self.assertFalse(match.group(0).startswith("bestmove"), match.group(0))
            nodes.append(int(match.group(2)))
        self.assertEqual(nodes, sorted(set(nodes)), nodes)  # strictly growing: a poll apart at least
        # Commands during the search are served at once; the result waits for stop.
        engine.send("isready")
        engine.expect("^readyok$", 5)
        engine.send("stop")
        self.assertRegex(engine.expect(r"^bestmove", 5).string, BESTMOVE)
        self.assertEqual(engine.quit(), 0)

    def test_quit_during_a_search(self):
        engine = self.start_engine()
        engine.sync(WINE_TIMEOUT)
        engine.send("go infinite")
        engine.expect(r"^info depth 5$", 20)
        engine.send("quit")
        self.assertEqual(engine.wait(10), 0)
        self.assertFalse([line for line in engine.remaining_output() if line.startswith("bestmove")])

    def test_end_of_input_during_a_search(self):
        engine = self.start_engine()
        engine.sync(WINE_TIMEOUT)
        engine.send("go wtime 100000 btime 100000")
        engine.expect(r"^info depth 3$", 20)
        engine.close_input()
        self.assertEqual(engine.wait(10), 0)
        self.assertFalse([line for line in engine.remaining_output() if line.startswith("bestmove")])
        self.assertEqual(engine.stderr(), "")

    def test_perft(self):
        positions = []
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "perft.epd")
        with open(data) as f:
            for line in f.readlines()[:6]:
                fields = line.strip().split(" ;")
                depth, count = fields[min(4, len(fields) - 1)].split()
                positions.append((fields[0], int(depth[1:]), int(count)))
        engine = self.start_engine()
        for fen, depth, count in positions:
            with self.subTest(fen=fen):
                engine.send(f"position fen {fen}")
                engine.send(f"perft {depth}")
                self.assertEqual(engine.read_until(r"^Nodes searched", 120)[-1], f"Nodes searched: {count}")
        self.assertEqual(engine.quit(), 0)

    def test_malformed_fen_is_fatal(self):
        engine = self.start_engine()
        engine.send("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1")
        self.assertEqual(engine.wait(WINE_TIMEOUT), 1)
        message = engine.stderr().replace("\r\n", "\n")
        self.assertRegex(message, r"^\w+\(\): .+\n$")
        linux = os.environ.get("SORRELWICK_LINUX_ENGINE")
        if linux:
            result = subprocess.run([linux], input=b"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1\n",
                                    capture_output=True, timeout=30)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(message, result.stderr.decode())


# The Linux build's answers to the same dialogue, for comparison. Figures that depend
# on time (time, nps, cpuload, the once-a-second lines) are left out.
TIMED_FIELDS = re.compile(r" (time|nps|cpuload) \d+")
BENCH_SIGNATURE = re.compile(r"^(\d+) nodes \d+ nps$")


def comparable(lines):
    kept = []
    for line in lines:
        if line.startswith("info currmove") or STATISTICS.match(line) or line.startswith("info hashfull"):
            continue
        kept.append(BENCH_SIGNATURE.sub(r"\1 nodes", TIMED_FIELDS.sub("", line)))
    return kept


DIALOGUE = [
    "uci",
    "setoption name Max threads value 1",
    "isready",
    "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3",
    "go depth 8",
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "go depth 6",
    "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "go depth 10",
    "setoption name MultiPV value 3",
    "position startpos moves" + " g1f3 g8f6 f3g1 f6g8" * 200 + " e2e4",
    "go depth 6",
    "perft 3",
    "bench",
]


class LinuxComparisonTest(harness.EngineTestCase):
    def run_dialogue(self, binary, timeout):
        engine = harness.Engine(binary=binary)
        self.addCleanup(engine.kill)
        output = []
        for command in DIALOGUE:
            engine.send(command)
            if command == "bench":
                # The bench ends with its signature line; isready marks the end of it.
                output += engine.sync(600)
            elif command.startswith("go "):
                output += engine.read_until(r"^bestmove", timeout)
            elif command.startswith("perft "):
                output += engine.read_until(r"^Nodes searched", timeout)
        self.assertEqual(engine.quit(), 0)
        return output

    def test_same_answers_as_the_linux_build(self):
        linux = os.environ.get("SORRELWICK_LINUX_ENGINE")
        if not linux:
            self.skipTest("no Linux engine given")
        expected = comparable(self.run_dialogue(linux, 300))
        self.assertTrue(any(line.startswith("bestmove") for line in expected), expected)
        self.assertTrue(any(re.match(r"^\d+ nodes$", line) for line in expected), expected[-3:])
        others = [e for e in os.environ.get("SORRELWICK_OTHER_ENGINES", "").split(os.pathsep) if e]
        for engine in [os.environ["SORRELWICK_ENGINE"], *others]:
            with self.subTest(engine=os.path.basename(engine)):
                self.assertEqual(comparable(self.run_dialogue(engine, 300)), expected)


if __name__ == "__main__":
    harness.main()
