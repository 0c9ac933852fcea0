#!/usr/bin/env python3
"""Runs the Windows tests under wine: test_windows.py and the protocol tests of
tests/protocol/ against the 64-bit executable.

Usage: run_wine_tests.py --wine WINE --build-dir BUILD [--linux-engine ENGINE] [--other-engine EXE]...
                         [--only-windows] [NAME...]

WINE is the wine loader (Debian's wine64 package: /usr/lib/wine/wine64), BUILD the
64-bit cross-build tree of tools/ci/build-windows (sorrelwick.exe, windows-tests/).
With ENGINE, the Linux build, the Windows answers are compared with the Linux ones, and so
are those of each other 64-bit executable given (build-win64-v3/sorrelwick.exe).
The first start of wine creates its prefix (~/.wine or $WINEPREFIX) and takes a while.
"""

import argparse
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PROTOCOL_DIR = os.path.join(HERE, "..", "protocol")

# Protocol tests that rest on POSIX behaviour (error texts, address-space limits, file
# names of the Linux library); the Windows side of these is covered by test_windows.py.
POSIX_ONLY = {
    "test_shell.StartupTest.test_read_error_is_fatal",
    "test_shell.SetoptionTest.test_library_at_start",
    "test_hardening.HashAllocationTest.test_table_the_system_will_not_give_is_refused_and_the_engine_plays_on",
    "test_hardening.HashAllocationTest.test_hash_below_minimum_after_first_use_keeps_the_table",
    # An address-space limit (ulimit -v) leaves wine itself no room to start.
    "test_hardening.ThreadStartTest.test_threads_the_system_will_not_start_are_refused_and_the_search_goes_on",
}


# What wine prints of a server connection torn by the process's exit: "wine client
# error:<thread>: " notes, some followed by the failed call ("sendmsg: Bad file descriptor").
WINE_CLIENT_ERROR = re.compile(r"wine client error:[0-9a-f]+: ?")
WINE_FAILED_CALL = re.compile(r"^(?:sendmsg|recvmsg|read|write): [^\n]*\n", re.M)


def without_wine_exit_noise(text):
    return WINE_FAILED_CALL.sub("", WINE_CLIENT_ERROR.sub("", text))


def windows_path(path):
    """Wine maps the Unix root to drive Z:."""
    return "Z:" + os.path.abspath(path)


def write_wrapper(folder, name, wine, program):
    """A command that runs program under wine, for the harness's plain Popen."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\nWINEDEBUG=-all exec %s %s \"$@\"\n" % (shlex.quote(wine), shlex.quote(program)))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def strip_carriage_returns():
    """Lines printed through the C library's text-mode streams end in CR LF on Windows."""
    import harness

    pump = harness._pump

    class Stripped:
        def __init__(self, stream):
            self.stream = stream

        def readline(self):
            line = self.stream.readline()
            return line[:-2] + b"\n" if line.endswith(b"\r\n") else line

    harness._pump = lambda stream, lines: pump(Stripped(stream), lines)
    # Fatal messages go through the same text-mode streams. When the process ends while a
    # thread waits in the wine server (the input reader does), wine itself may add notes
    # of its torn connection: those are not the engine's.
    stderr = harness.Engine.stderr
    harness.Engine.stderr = lambda engine: without_wine_exit_noise(stderr(engine).replace("\r\n", "\n"))


def load_tests(names, select):
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    for name in names:
        module = __import__(name)
        for group in loader.loadTestsFromModule(module):
            for test in group:
                if test.id() in POSIX_ONLY:
                    continue
                if not select or any(part in test.id() for part in select):
                    suite.addTest(test)
    return suite


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--linux-engine")
    parser.add_argument("--other-engine", action="append", default=[],
                        help="another 64-bit executable whose answers must match the Linux build's")
    parser.add_argument("--only-windows", action="store_true", help="skip the tests of tests/protocol/")
    parser.add_argument("select", nargs="*", help="run only the tests whose name contains one of these")
    args = parser.parse_args()

    build = os.path.abspath(args.build_dir)
    tests = os.path.join(build, "windows-tests")
    os.environ["WINEDEBUG"] = "-all"
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    # Prefix creation on the first start: done here once, not inside a timed test.
    subprocess.run([args.wine, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)

    with tempfile.TemporaryDirectory() as folder:
        env = {
            "SORRELWICK_ENGINE": write_wrapper(folder, "sorrelwick", args.wine, os.path.join(build, "sorrelwick.exe")),
            "SORRELWICK_PLATFORM_CHECK": write_wrapper(folder, "platform_check", args.wine,
                                                       os.path.join(tests, "platform_check.exe")),
            "SORRELWICK_LOADER_CHECK": write_wrapper(folder, "egbb_loader_check", args.wine,
                                                     os.path.join(tests, "egbb_loader_check.exe")),
            "SORRELWICK_RECORDER_DIR": os.path.join(tests, "egbb_recorder"),
            "SORRELWICK_WIN_RECORDER_DIR": windows_path(os.path.join(tests, "egbb_recorder")) + "/",
            "SORRELWICK_WIN_NO_PROBE_DIR": windows_path(os.path.join(tests, "egbb_no_probe")) + "/",
        }
        # The protocol tests load the recorder through this variable, and may skip what
        # only a POSIX system can show when this one is set.
        env["SORRELWICK_EGBB_RECORDER_DIR"] = env["SORRELWICK_WIN_RECORDER_DIR"]
        env["SORRELWICK_UNDER_WINE"] = "1"
        # The Syzygy tests run when the executable has the probing library compiled in.
        listing = subprocess.run([env["SORRELWICK_ENGINE"]], input=b"uci\nquit\n", capture_output=True,
                                 timeout=120).stdout
        env["SORRELWICK_HAVE_SYZYGY"] = "ON" if b"option name SyzygyPath " in listing else "OFF"
        if args.linux_engine:
            env["SORRELWICK_LINUX_ENGINE"] = os.path.abspath(args.linux_engine)
        env["SORRELWICK_OTHER_ENGINES"] = os.pathsep.join(
            write_wrapper(folder, f"other-{i}", args.wine, os.path.abspath(exe))
            for i, exe in enumerate(args.other_engine))
        os.environ.update(env)

        sys.path[:0] = [HERE, PROTOCOL_DIR]
        strip_carriage_returns()
        names = ["test_windows"]
        if not args.only_windows:
            names += sorted(name[:-3] for name in os.listdir(PROTOCOL_DIR)
                            if name.startswith("test_") and name.endswith(".py"))
        runner = unittest.TextTestRunner(verbosity=2)
        result = runner.run(load_tests(names, args.select))
        failed = len(result.failures) + len(result.errors)
        print(f"wine: {result.testsRun - failed - len(result.skipped)} passed, {failed} failed, "
              f"{len(result.skipped)} skipped")
        return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
