#!/usr/bin/env python3
"""Real games of the Windows executable under wine: fastchess plays it (cmd=WINE
args=EXE) against glaurung from endings whose Syzygy tables are set, with colours
swapped, and fails on any illegal move, disconnect, crash, time loss or warning of the
Windows engine, or on a game that did not end.

Usage: wine_games.py --wine WINE --engine EXE --fastchess DIR [--opponent PROGRAM]
                     [--tables DIR] [--tc TC] [--concurrency N] [--out DIR]

DIR is the folder of the fastchess binary; when it or the opponent is missing the games
are skipped (exit 0). TABLES defaults to tests/data/syzygy, handed to the engine as a
Windows folder (Z:\\...).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "matches"))
import fastchess_report as report  # noqa: E402

# Won endings of the test tables' material (the referee says so) and one that reaches them
# by a capture: the engine probes from its first move on and has to convert.
STARTS = [
    "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",  # KRvK, a win
    "8/8/8/2k5/8/8/4P3/4K3 w - - 0 1",  # KPvK, a win
    "8/8/8/3k4/8/8/2B5/R3K3 w - - 0 1",  # KRBvK, a win
    "8/8/4k3/8/3P4/8/r7/4K2R w - - 0 1",  # KRPvKR, into KRvKR or KPvKR
]


def windows_path(path):
    """Wine maps the Unix root to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--engine", required=True, help="the 64-bit Windows executable")
    parser.add_argument("--fastchess", required=True, help="folder of the fastchess binary")
    parser.add_argument("--opponent", default=shutil.which("glaurung") or "/usr/games/glaurung")
    parser.add_argument("--tables", default=os.path.join(ROOT, "tests", "data", "syzygy"))
    parser.add_argument("--tc", default="3+0.05")
    parser.add_argument("--concurrency", type=int, default=2 if (os.cpu_count() or 1) >= 4 else 1)
    parser.add_argument("--out", help="keep the log and the games here (default: a temporary folder)")
    args = parser.parse_args()

    fastchess = os.path.join(args.fastchess, "fastchess")
    for what, path in (("fastchess", fastchess), ("the opponent", args.opponent)):
        if not os.access(path, os.X_OK):
            print(f"wine games: skipped, no {what} at {path}")
            return 0

    out = args.out or tempfile.mkdtemp(prefix="wine-games-")
    os.makedirs(out, exist_ok=True)
    book = os.path.join(out, "starts.epd")
    with open(book, "w") as f:
        f.write("".join(start + "\n" for start in STARTS))
    log, pgn, engine_log = (os.path.join(out, name) for name in ("fastchess.log", "games.pgn", "engines.log"))
    for path in (pgn, engine_log):
        if os.path.exists(path):
            os.remove(path)
    os.environ["WINEDEBUG"] = "-all"
    command = [
        fastchess,
        "-engine", f"cmd={args.wine}", f"args={os.path.abspath(args.engine)}", "name=sorrelwick-windows",
        f"option.SyzygyPath={windows_path(args.tables)}", "option.OwnBook=false", "option.Move Overhead=100",
        "-engine", f"cmd={args.opponent}", "name=glaurung",
        # A second past the clock is forgiven: a busy machine may hold a process back that
        # long, an engine that misreads its clock overruns it by more.
        "-each", "proto=uci", f"tc={args.tc}", "timemargin=1000", "option.Threads=1", "option.Hash=16",
        "-openings", f"file={book}", "format=epd", "order=sequential",
        "-rounds", str(len(STARTS)), "-games", "2", "-repeat",
        "-concurrency", str(args.concurrency), "-maxmoves", "120",
        "-pgnout", f"file={pgn}", "-log", f"file={engine_log}", "level=info", "engine=true",
    ]
    with open(log, "w") as f:
        status = subprocess.run(command, stdout=f, stderr=subprocess.STDOUT, timeout=1800).returncode
    with open(log, errors="replace") as f:
        text = f.read()
    events = report.report_events(text)
    ours = events.get("sorrelwick-windows", dict.fromkeys(report.EVENT_KINDS, 0))
    finished = text.count("Finished game ")
    with open(engine_log, errors="replace") as f:
        loaded = any("info string Syzygy: 10 WDL and 10 DTZ tables" in line for line in f)
    problems = []
    if status != 0:
        problems.append(f"fastchess ended with status {status}")
    if finished != 2 * len(STARTS):
        problems.append(f"{finished} of {2 * len(STARTS)} games finished")
    if any(ours.values()):
        problems.append(f"events of the Windows engine: {ours}")
    if not loaded:
        problems.append("the engine never reported its tables loaded")
    result = report.report_parse(text)
    print(report.report_line(result) if result else "wine games: no result block")
    print(f"wine games: {finished} games, events {events}; log in {log}")
    for problem in problems:
        print(f"wine games: FAILED: {problem}")
    print(f"wine games: {0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
