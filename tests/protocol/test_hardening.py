"""What testers' GUIs do to an engine over thousands of games: a transposition table
too large for the memory there is, and a new game started with go at once, with
Windows line endings."""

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
                self.assertIn("option name Hash type spin default 16 min 4 max 33554432",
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
                self.assertIn("option name Hash type spin default 64 min 4 max 33554432",
                              engine.read_until(r"^uciok$"))
        # Kept, not wiped: the first search's entries still shorten the same search.
        self.assertLess(nodes_of("go depth 9"), fresh)
        self.assertEqual(engine.quit(), 0)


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
