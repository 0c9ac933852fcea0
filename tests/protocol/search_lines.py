"""What a GUI may receive from a search: the info and bestmove formats, and helpers that
run a search and collect its lines."""

import re
import time

MOVE = r"(?:[a-h][1-8][a-h][1-8][nbrq]?)"
TBHITS = r"(?: tbhits \d+)?"  # once a Syzygy probe has answered
WDL = r"(?: wdl \d+ \d+ \d+)?"  # with UCI_ShowWDL on
INFO_FORMATS = [
    re.compile(r"^info depth \d+$"),
    re.compile(rf"^info depth 0 score (?:mate|cp) 0{WDL}$"),
    re.compile(rf"^info depth \d+ seldepth \d+ time \d+ nodes \d+ nps \d+{TBHITS}$"),
    re.compile(rf"^info currmove {MOVE} currmovenumber \d+$"),
    re.compile(rf"^info multipv \d+ depth \d+ seldepth \d+ score (?:cp|mate) -?\d+(?: lowerbound| upperbound)?{WDL}"
               rf" time \d+ nodes \d+{TBHITS} pv {MOVE}(?: {MOVE})*$"),
    re.compile(rf"^info time \d+ nodes \d+ nps \d+{TBHITS} cpuload \d+$"),
    re.compile(r"^info hashfull \d+$"),
    re.compile(r"^info string .*$"),
]
BESTMOVE = re.compile(rf"^bestmove (?:(?P<move>{MOVE})(?: ponder (?P<ponder>{MOVE}))?|\(none\))$")
PV_LINE = re.compile(r"^info multipv (?P<number>\d+) depth (?P<depth>\d+) seldepth \d+ "
                     r"score (?P<kind>cp|mate) (?P<value>-?\d+)(?P<bound> lowerbound| upperbound)?(?: wdl \d+ \d+ \d+)? "
                     r"time \d+ nodes \d+(?: tbhits \d+)? pv (?P<pv>.*)$")


def check_search_lines(test, lines):
    """Every line of a search must have one of the engine's formats."""
    for line in lines:
        if BESTMOVE.match(line):
            continue
        test.assertTrue(any(f.match(line) for f in INFO_FORMATS), f"malformed line {line!r}")


def prepare(engine, *commands):
    """Sends the commands followed by isready, and waits for readyok."""
    for command in commands:
        engine.send(command)
    engine.sync(timeout=30)


def search(test, engine, go, timeout=60):
    """Sends go, reads up to the bestmove; returns (lines, bestmove match, seconds taken)."""
    start = time.monotonic()
    engine.send(go)
    lines = engine.read_until(r"^bestmove ", timeout)
    taken = time.monotonic() - start
    check_search_lines(test, lines)
    best = BESTMOVE.match(lines[-1])
    test.assertIsNotNone(best, lines[-1])
    return lines, best, taken


def pv_lines(lines):
    return [m for m in (PV_LINE.match(line) for line in lines) if m]


def read_for(engine, seconds):
    """Every line that arrives within the given time (the engine keeps running)."""
    lines = []
    deadline = time.monotonic() + seconds
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return lines
        try:
            line = engine.read_line(remaining)
        except AssertionError:
            return lines
        if line is None:
            return lines
        lines.append(line)
