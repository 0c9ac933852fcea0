#!/usr/bin/env python3
"""Runs the ARM executables of tools/ci/build-linux under qemu-user: the cross-built unit
tests, the protocol tests of tests/protocol/ against each executable, the bench signature
against the native build's, and a stop during an infinite search on four threads.

Usage: run_qemu_tests.py --build-root ROOT [--linux-engine ENGINE] [--arch NAME]...
                         [--all-protocol] [--no-unit] [NAME...]

ROOT is the BUILD_ROOT of tools/ci/build-linux (build-linux-aarch64/, build-linux-armv7/);
ENGINE, the native x86-64 build, gives the bench signature both must print (without it the
one of the newest "Bench: N" of the commit log is used). --arch picks aarch64 or armv7
(default both). Without --all-protocol the protocol tests are the QUICK set below: the
whole set takes about ten times as long under emulation (docs/testing.md). NAME selects
protocol tests whose name contains it.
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
SOURCE = os.path.join(HERE, "..", "..")
PROTOCOL_DIR = os.path.join(HERE, "..", "protocol")
EMULATORS = {"aarch64": "qemu-aarch64", "armv7": "qemu-arm"}

# What differs on ARM shows first in these: the shell's parsing of every command (char is
# unsigned there) and the option texts with the 32-bit limits, the threads and their stop,
# Syzygy probes against Debian's fathom tool (the table files' loads, 64-bit keys and
# sizes on a 32-bit processor).
QUICK = ["test_shell", "test_search_threads", "test_syzygy"]
# Tests that rest on the host: a bitbase library of the host's processor, the read error
# text of a directory as input (qemu reads a directory differently), an address-space limit
# (qemu reserves the guest's address space up front).
HOST_ONLY = {
    "test_shell.SetoptionTest.test_library_at_start",
    "test_shell.StartupTest.test_read_error_is_fatal",
    "test_hardening.HashAllocationTest.test_table_the_system_will_not_give_is_refused_and_the_engine_plays_on",
    "test_hardening.HashAllocationTest.test_hash_below_minimum_after_first_use_keeps_the_table",
}
# The host gives a directory the size it gives a 64-bit program, past a 32-bit long.
HOST_ONLY_32 = {"test_book.BookTest.test_engine_searches_without_a_usable_entry"}

# Unit tests that start a program of their own: a death test in the "threadsafe" style
# re-executes the test binary, and the book tool's tests run make_book (not cross-built);
# qemu-user hands such an exec to the host, which cannot run an ARM program. The bitbase
# loader's tests load a recording library, which a static program cannot load. The fuzz
# regressions start the engine through the emulator themselves.
UNIT_HOST_ONLY = ["*DeathTest.*", "BookProbeTest.FileCutShortAfterOpeningIsFatal", "BookToolTest.*",
                  "EgbbLoaderTest.*", "SolvedEndings.BuiltWhileTheEvaluationRuns"]
# qemu-arm gives the 32-bit guest the whole 4 GB, so half of it can be allocated (as memory
# or as a thread's stack); and the
# host kernel gives a directory the size it gives a 64-bit program (2^63 - 1), past a 32-bit
# long (an ARM kernel gives a 32-bit program 2^31 - 1).
UNIT_HOST_ONLY_32 = ["ShellFatalTest.AllocationFailureIsFatal", "BookProbeTest.NoBookWhenOffMissingOrNotAFile",
                     "SearchThreads.StartTheSystemRefusesIsReported"]


def write_wrapper(folder, name, emulator, program):
    """A command that runs program under qemu, for the harness's plain Popen."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\nexec %s %s \"$@\"\n" % (shlex.quote(emulator), shlex.quote(program)))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def bench_signature(command):
    output = subprocess.run(command + ["bench"], capture_output=True, text=True, timeout=1800).stdout
    match = re.search(r"^(\d+) nodes \d+ nps$", output, re.M)
    return int(match.group(1)) if match else None


def logged_signature():
    log = subprocess.run(["git", "-C", SOURCE, "log", "--format=%B"], capture_output=True, text=True).stdout
    match = re.search(r"Bench: (\d+)", log)
    return int(match.group(1)) if match else None


def load_tests(names, select, narrow):
    excluded = HOST_ONLY | (HOST_ONLY_32 if narrow else set())
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    for name in names:
        for group in loader.loadTestsFromModule(__import__(name)):
            for test in group:
                if test.id() not in excluded and (not select or any(part in test.id() for part in select)):
                    suite.addTest(test)
    return suite


class EmulatedTest(unittest.TestCase):
    """Checks of one executable beyond the protocol tests; ENGINE and EXPECTED set per class."""

    def test_bench_signature_is_the_native_one(self):
        self.assertEqual(bench_signature([self.ENGINE]), self.EXPECTED)

    def test_stop_during_an_infinite_search_on_four_threads(self):
        import harness

        engine = harness.Engine(binary=self.ENGINE)
        self.addCleanup(engine.kill)
        engine.read_banner()
        for line in ["setoption name OwnBook value false", "setoption name Max threads value 4",
                     "position startpos", "go infinite"]:
            engine.send(line)
        engine.expect(r"^info depth 6", timeout=120)
        engine.send("stop")
        engine.expect(r"^bestmove [a-h][1-8][a-h][1-8]", timeout=60)
        self.assertEqual(engine.quit(), 0)


def run_unit_tests(emulator, tree):
    binary = os.path.join(tree, "tests", "sorrelwick_tests")
    if not os.path.exists(binary):
        print(f"no unit tests at {binary} (built with ARM_TESTS=0?)", file=sys.stderr)
        return False
    print(f"== unit tests under {emulator}: {binary}", flush=True)
    excluded = UNIT_HOST_ONLY + (UNIT_HOST_ONLY_32 if emulator == "qemu-arm" else [])
    command = [emulator, binary, "--gtest_brief=1", "--gtest_filter=-" + ":".join(excluded)]
    return subprocess.run(command, cwd=tree).returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-root", required=True)
    parser.add_argument("--linux-engine")
    parser.add_argument("--arch", action="append", choices=sorted(EMULATORS))
    parser.add_argument("--all-protocol", action="store_true", help="every protocol test, not the quick set")
    parser.add_argument("--no-unit", action="store_true", help="leave out the unit tests")
    parser.add_argument("select", nargs="*", help="run only the protocol tests whose name contains one of these")
    args = parser.parse_args()

    expected = bench_signature([os.path.abspath(args.linux_engine)]) if args.linux_engine else logged_signature()
    print(f"bench signature expected: {expected}", flush=True)
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    # A bitbase library of the host cannot be loaded into an ARM process.
    os.environ.pop("SORRELWICK_EGBB_RECORDER_DIR", None)
    sys.path[:0] = [PROTOCOL_DIR]
    names = QUICK
    if args.all_protocol:
        names = sorted(name[:-3] for name in os.listdir(PROTOCOL_DIR) if name.startswith("test_") and name.endswith(".py"))

    passed = failed = skipped = 0
    with tempfile.TemporaryDirectory() as folder:
        for arch in args.arch or sorted(EMULATORS):
            emulator = EMULATORS[arch]
            tree = os.path.join(os.path.abspath(args.build_root), f"build-linux-{arch}")
            if not args.no_unit:
                ok = run_unit_tests(emulator, tree)
                passed, failed = passed + ok, failed + (not ok)
            engine = write_wrapper(folder, f"sorrelwick-{arch}", emulator, os.path.join(tree, "sorrelwick"))
            os.environ["SORRELWICK_ENGINE"] = engine
            listing = subprocess.run([engine], input=b"uci\nquit\n", capture_output=True, timeout=120).stdout
            os.environ["SORRELWICK_HAVE_SYZYGY"] = "ON" if b"option name SyzygyPath " in listing else "OFF"
            os.environ["SORRELWICK_NARROW_BUILD"] = "1" if b" min 4 max 1024\n" in listing else "0"
            # The harness reads the build's facts when first imported: each processor gets
            # fresh copies of it and of the test modules.
            for name in ["harness", "search_lines", *names]:
                sys.modules.pop(name, None)
            print(f"== protocol tests under {emulator}: {tree}/sorrelwick", flush=True)
            checks = type(f"Emulated_{arch}", (EmulatedTest,), {"ENGINE": engine, "EXPECTED": expected})
            suite = load_tests(names, args.select, os.environ["SORRELWICK_NARROW_BUILD"] == "1")
            suite.addTests(unittest.TestLoader().loadTestsFromTestCase(checks))
            result = unittest.TextTestRunner(verbosity=1).run(suite)
            bad = len(result.failures) + len(result.errors)
            passed += result.testsRun - bad - len(result.skipped)
            failed += bad
            skipped += len(result.skipped)
    print(f"qemu: {passed} passed, {failed} failed, {skipped} skipped")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
