"""Drives the engine binary through pipes, as a chess GUI does.

Python 3 standard library only. Typical use in a test_*.py file:

    import harness

    class StartTest(harness.EngineTestCase):
        def test_isready(self):
            engine = self.start_engine()          # banner and bitbase notice read
            engine.send("isready")
            engine.expect_line("readyok")
            self.assertEqual(engine.quit(), 0)

    if __name__ == "__main__":
        harness.main()

The binary comes from the environment variable SORRELWICK_ENGINE (CTest sets it),
or from --engine PATH on the command line. Every read has a timeout; a failed
expectation raises AssertionError with the dialogue so far, so a hanging or
misbehaving engine fails the test instead of blocking it.
"""

import os
import queue
import re
import subprocess
import sys
import threading
import time
import unittest

DEFAULT_TIMEOUT = 10.0
# A wait for an event is a deadline for a fault, never a speed requirement: whatever a test
# asks, it waits at least this long, so that a slow or loaded machine cannot fail it.
EVENT_TIMEOUT_FLOOR = 120.0
BANNER = "Sorrelwick 1.0 beta based on Vellox."
EGBB_NOT_LOADED = "EgbbProbe not Loaded!"
# Built with the Syzygy probing library (CTest says so): four more options, listed last.
SYZYGY_BUILT = os.environ.get("SORRELWICK_HAVE_SYZYGY", "OFF") == "ON"
SYZYGY_LISTING = [
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name Syzygy50MoveRule type check default true",
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
] if SYZYGY_BUILT else []
# A 32-bit build (the runner under emulation says so) keeps the 32-bit limits.
NARROW_BUILD = os.environ.get("SORRELWICK_NARROW_BUILD") == "1"
HASH_MAX = 1024 if NARROW_BUILD else 33554432
THREADS_MAX = 16 if NARROW_BUILD else 1024

_EOF = object()


def engine_path():
    """Path of the engine binary under test."""
    path = os.environ.get("SORRELWICK_ENGINE")
    if not path:
        raise RuntimeError("set SORRELWICK_ENGINE or pass --engine PATH")
    return path


def _pump(stream, lines):
    """Reader thread: one queue entry per output line, then the end marker."""
    for raw in iter(stream.readline, b""):
        text = raw.decode("utf-8", errors="replace")
        lines.put(text[:-1] if text.endswith("\n") else text)
    lines.put(_EOF)


class Engine:
    """One running engine process with line-level, timed access to its output."""

    def __init__(self, args=(), binary=None, cwd=None, stdin=subprocess.PIPE, env=None):
        self.binary = binary or engine_path()
        self.process = subprocess.Popen(
            [self.binary, *args], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            cwd=cwd, env=env)
        self._lines = queue.Queue()
        self._stderr = []
        self._ended = False
        self.transcript = []  # ("<", line) sent, (">", line) received
        threading.Thread(target=_pump, args=(self.process.stdout, self._lines), daemon=True).start()
        self._stderr_thread = threading.Thread(target=self._collect_stderr, daemon=True)
        self._stderr_thread.start()

    def _collect_stderr(self):
        self._stderr.append(self.process.stderr.read())

    # ---- input -------------------------------------------------------------------
    def send(self, line):
        """Sends one command line (a line feed is added)."""
        self.send_raw((line + "\n").encode("utf-8"))

    def send_raw(self, data):
        """Sends bytes as they are: partial lines, CR LF endings, NUL bytes."""
        self.transcript.append(("<", data.decode("utf-8", errors="replace").rstrip("\n")))
        try:
            self.process.stdin.write(data)
            self.process.stdin.flush()
        except BrokenPipeError:
            pass  # the engine has exited; the reads will tell

    def close_input(self):
        """Ends the engine's standard input (what a GUI that dies looks like)."""
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()

    # ---- output ------------------------------------------------------------------
    def read_line(self, timeout=DEFAULT_TIMEOUT):
        """Next output line; None at the end of output. AssertionError on timeout."""
        if self._ended:
            return None
        try:
            item = self._lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no output line within {timeout} s\n{self.dialogue()}") from None
        if item is _EOF:
            self._ended = True
            return None
        self.transcript.append((">", item))
        return item

    def expect(self, pattern, timeout=DEFAULT_TIMEOUT, skip=True):
        """Reads until a line matches the regular expression (re.search); returns the match.

        With skip=False the very next line must match. Lines read on the way are kept
        in self.skipped.
        """
        regex = re.compile(pattern)
        timeout = max(timeout, EVENT_TIMEOUT_FLOOR)
        deadline = time.monotonic() + timeout
        self.skipped = []
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no line matching {pattern!r} within {timeout} s\n{self.dialogue()}")
            line = self.read_line(remaining)
            if line is None:
                raise AssertionError(f"output ended before a line matching {pattern!r}\n{self.dialogue()}")
            match = regex.search(line)
            if match:
                return match
            if not skip:
                raise AssertionError(f"line {line!r} does not match {pattern!r}\n{self.dialogue()}")
            self.skipped.append(line)

    def expect_line(self, text, timeout=DEFAULT_TIMEOUT):
        """The next line must be exactly text."""
        line = self.read_line(max(timeout, EVENT_TIMEOUT_FLOOR))
        if line != text:
            raise AssertionError(f"expected {text!r}, got {line!r}\n{self.dialogue()}")
        return line

    def read_until(self, pattern, timeout=DEFAULT_TIMEOUT):
        """Every line up to and including the first that matches; returns the list."""
        self.expect(pattern, timeout)
        return self.skipped + [self.transcript[-1][1]]

    def sync(self, timeout=DEFAULT_TIMEOUT):
        """Sends isready and returns the lines that came before readyok."""
        self.send("isready")
        return self.read_until(r"^readyok$", timeout)[:-1]

    def expect_silence(self, duration=0.5):
        """No output for duration seconds (end of output counts as silence)."""
        try:
            item = self._lines.get(timeout=duration)
        except queue.Empty:
            return
        if item is _EOF:
            self._ended = True
            return
        self.transcript.append((">", item))
        raise AssertionError(f"unexpected output {item!r}\n{self.dialogue()}")

    def read_banner(self, bitbases_loaded=False):
        """The start-up lines: the banner, then the notice of the missing bitbase library
        (absent only when the library was found at the default path)."""
        self.expect_line(BANNER)
        if not bitbases_loaded:
            self.expect_line(EGBB_NOT_LOADED)

    # ---- ending ------------------------------------------------------------------
    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Exit code of the process; AssertionError when it does not end in time."""
        timeout = max(timeout, EVENT_TIMEOUT_FLOOR)
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"engine still running after {timeout} s\n{self.dialogue()}") from None
        self._stderr_thread.join(timeout)
        return code

    def quit(self, timeout=DEFAULT_TIMEOUT):
        """Sends quit and returns the exit code."""
        self.send("quit")
        return self.wait(timeout)

    def remaining_output(self, timeout=DEFAULT_TIMEOUT):
        """Every line still to come, up to the end of output."""
        lines = []
        while True:
            line = self.read_line(timeout)
            if line is None:
                return lines
            lines.append(line)

    def stderr(self):
        """What the engine wrote to standard error (complete once it has exited)."""
        return b"".join(self._stderr).decode("utf-8", errors="replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream:
                try:
                    stream.close()
                except OSError:
                    pass

    def dialogue(self, last=40):
        lines = [f"{arrow} {text}" for arrow, text in self.transcript[-last:]]
        return "dialogue (< sent, > received):\n" + "\n".join(lines)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


class EngineTestCase(unittest.TestCase):
    """Test case whose engines are killed when the test ends."""

    def start_engine(self, args=(), read_banner=True, **kwargs):
        """Starts the engine; with read_banner the two start-up lines are read and checked."""
        engine = Engine(args=args, **kwargs)
        self.addCleanup(engine.kill)
        if read_banner:
            engine.read_banner()
        return engine


def main():
    """Runs the unittest cases of the calling module; accepts --engine PATH."""
    argv = list(sys.argv)
    if "--engine" in argv:
        at = argv.index("--engine")
        os.environ["SORRELWICK_ENGINE"] = argv[at + 1]
        del argv[at:at + 2]
    unittest.main(argv=argv)
