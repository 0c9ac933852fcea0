"""What testers' GUIs do to an engine over thousands of games: a transposition table
too large for the memory there is, more threads than the system will start, positions the
board cannot hold, and a new game started with go at once, with Windows line endings."""

import re
import time

import harness
import search_lines

# Address space for the engine when the table cannot be had: room for the program, its
# 16 MB table and one thread, far too little for 1024 MB.
ADDRESS_SPACE_KB = 512 * 1024
BESTMOVE = re.compile(r"^bestmove ([a-h][1-8][a-h][1-8][nbrq]?)( ponder [a-h][1-8][a-h][1-8][nbrq]?)?$")


class HashAllocationTest(harness.EngineTestCase):
    def limited_engine(self):
        # The shell applies the limit, then becomes the engine ("$0" is its path).
        return self.start_engine(args=["-c", f'ulimit -v {ADDRESS_SPACE_KB} && exec "$0"', harness.engine_path()],
                                 binary="/bin/sh")

    def test_table_the_system_will_not_give_is_refused_and_the_engine_plays_on(self):
        for first_use_before in (True, False):
            with self.subTest(first_use_before=first_use_before):
                engine = self.limited_engine()
                engine.send("setoption name Max threads value 1")
                if first_use_before:
                    engine.sync()  # the 16 MB table exists; the next Hash would replace it
                engine.send("setoption name Hash value 1024")
                kept = "the table of 16 MB is kept" if first_use_before else "a table of 16 MB is built"
                self.assertEqual(engine.sync(), [
                    f"info string Hash 1024 MB refused: the system cannot give that much memory; {kept}"])
                engine.send("position startpos")
                engine.send("go depth 3")
                engine.expect(BESTMOVE.pattern)
                engine.send("uci")
                self.assertIn(f"option name Hash type spin default 16 min 4 max {harness.HASH_MAX}",
                              engine.read_until(r"^uciok$"))
                self.assertEqual(engine.quit(), 0)
                self.assertEqual(engine.stderr(), "")

    def test_hash_below_minimum_after_first_use_keeps_the_table(self):
        # Under the limit a 1024 MB table is fatal: a value that sized one would end the engine.
        for value in ("-1", "-5000", "0", "3"):
            with self.subTest(value=value):
                engine = self.limited_engine()
                engine.send("setoption name Max threads value 1")
                engine.sync()
                engine.send(f"setoption name Hash value {value}")
                engine.send("position startpos")
                engine.send("go depth 3")
                engine.expect(BESTMOVE.pattern)
                self.assertEqual(engine.quit(), 0)

    def test_hash_beyond_the_machine_is_refused_and_the_table_kept(self):
        if harness.NARROW_BUILD:
            self.skipTest("a 32-bit build takes at most 1024 MB: no value reaches past the machine")
        engine = self.start_engine()
        search_lines.prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1",
                             "setoption name Hash value 64", "position startpos")

        def nodes_of(go):
            lines = search_lines.search(self, engine, go)[0]
            return [int(m.group(1)) for m in (re.match(r"^info time \d+ nodes (\d+) ", line) for line in lines)
                    if m][-1]

        fresh = nodes_of("go depth 9")
        for value in ("33554432", "99999999"):
            with self.subTest(value=value):
                engine.send(f"setoption name Hash value {value}")
                refusal = engine.sync()
                self.assertEqual(len(refusal), 1, refusal)
                self.assertRegex(refusal[0], r"^info string Hash 33554432 MB refused: the machine has \d+ MB, "
                                             r"\d+ MB of them free; the table of 64 MB is kept$")
                engine.send("uci")
                self.assertIn(f"option name Hash type spin default 64 min 4 max {harness.HASH_MAX}",
                              engine.read_until(r"^uciok$"))
        # Kept, not wiped: the first search's entries still shorten the same search.
        self.assertLess(nodes_of("go depth 9"), fresh)
        self.assertEqual(engine.quit(), 0)


class ThreadStartTest(harness.EngineTestCase):
    # 1024 threads need 16 GB of stacks: under 1 GB of address space the system refuses
    # most of them, whatever the machine.
    ADDRESS_SPACE_KB = 1024 * 1024
    REFUSAL = re.compile(r"^info string Threads 1024 refused: the system will not start that many threads; "
                         r"(\d+) threads run$")

    def test_threads_the_system_will_not_start_are_refused_and_the_search_goes_on(self):
        for first_use_before in (True, False):
            with self.subTest(first_use_before=first_use_before):
                engine = self.start_engine(
                    args=["-c", f'ulimit -v {self.ADDRESS_SPACE_KB} && exec "$0"', harness.engine_path()],
                    binary="/bin/sh")
                engine.send("setoption name OwnBook value false")
                if first_use_before:
                    engine.sync()
                engine.send("setoption name Threads value 1024")
                lines = engine.sync()
                self.assertEqual(len(lines), 1, lines)
                refusal = self.REFUSAL.match(lines[0])
                self.assertIsNotNone(refusal, lines)
                running = int(refusal.group(1))
                self.assertTrue(1 <= running < 1024, running)
                engine.send("uci")
                listing = engine.read_until(r"^uciok$")
                self.assertIn(f"option name Threads type spin default {running} min 1 max 1024", listing)
                self.assertIn(f"option name Max threads type spin default {min(running, 16)} min 1 max 16", listing)
                engine.send("position startpos")
                engine.send("go depth 6")
                engine.expect(BESTMOVE.pattern, timeout=60)
                # A table asked for afterwards still has its room.
                engine.send("setoption name Hash value 32")
                self.assertEqual(engine.sync(), [])
                engine.send("go depth 4")
                engine.expect(BESTMOVE.pattern, timeout=60)
                self.assertEqual(engine.quit(), 0)
                self.assertEqual(engine.stderr(), "")


class RefusedPositionTest(harness.EngineTestCase):
    REFUSED = [
        ("fen 8/8/8/8/8/2k5/8/B3K3 w - - 0 1", "Black, not to move, is in check"),
        ("fen 4k3/8/8/8/8/8/8/4KK2 w - - 0 1", "White has no king or more than one"),
        ("fen 4k3/pppppppp/p7/8/8/8/8/4K3 b - - 0 1", "Black has more than 8 pawns"),
        ("fen 4k2P/8/8/8/8/8/8/4K3 w - - 0 1", "White has a pawn on the first or last rank"),
        ("fen 4k3/8/8/8/8/8/8/4K3 w - e3 0 1", "the FEN is malformed at offset 25"),
        ("fen rnbqkbnr/pppppppp/8/8", "the FEN is malformed at offset 21"),
        ("fen", None),  # no "fen " at all: the start position, accepted
        ("startpos moves e2e4 e7e5 e1g1", "move 3 (e1g1) is not legal there"),
        ("startpos moves e2e4 e2e4", "move 2 (e2e4) is not legal there"),
    ]

    def test_refused_positions_keep_the_one_before_and_the_engine_answers(self):
        engine = self.start_engine()
        search_lines.prepare(engine, "setoption name OwnBook value false", "setoption name Threads value 1")
        for command, why in self.REFUSED:
            with self.subTest(command=command):
                engine.send("position startpos moves e2e4")
                engine.send(f"position {command}")
                if why is None:
                    self.assertEqual(engine.sync(), [])
                    continue
                self.assertEqual(engine.sync(), [f"info string position refused: {why}; the position before it stays"])
                # Black is still to move after 1.e4.
                engine.send("go depth 3")
                move = engine.expect(BESTMOVE.pattern).group(1)
                self.assertIn(move[1], "78", move)
        self.assertEqual(engine.quit(), 0)
        self.assertEqual(engine.stderr(), "")


class NewGameThenGoTest(harness.EngineTestCase):
    # A reserve of 5 s leaves the search under 0.35 s of the 6 s: the rest is room for the
    # wipe and the table's set-up, and for a loaded machine, not for the search.
    CLOCK_MS = 6000

    def play(self, engine, command):
        """Sends the bytes and returns the seconds until bestmove and its move."""
        start = time.monotonic()
        engine.send_raw(command)
        match = engine.expect(BESTMOVE.pattern, timeout=10)
        return time.monotonic() - start, match.group(1)

    def test_ucinewgame_then_go_plays_within_the_clock(self):
        go = f"go wtime {self.CLOCK_MS} btime {self.CLOCK_MS}\r\n".encode()
        # A fresh engine: ucinewgame comes before any table exists, go then builds it.
        engine = self.start_engine()
        engine.send("setoption name OwnBook value false")
        engine.send("setoption name Move Overhead value 5000")
        seconds, move = self.play(engine, b"ucinewgame\r\nposition startpos\r\n" + go)
        self.assertLess(seconds * 1000, self.CLOCK_MS)
        # A running engine with a large table, the new game's wipe right before go.
        engine.send("setoption name Hash value 256")
        engine.sync()
        for reply in ("e7e5", "c7c5"):
            seconds, move = self.play(engine, f"ucinewgame\r\nposition startpos moves e2e4 {reply}\r\n".encode() + go)
            self.assertLess(seconds * 1000, self.CLOCK_MS)
            self.assertRegex(move, r"^[a-h][1-8][a-h][1-8]$")
        self.assertEqual(engine.quit(), 0)


if __name__ == "__main__":
    harness.main()
