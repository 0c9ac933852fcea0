#!/usr/bin/env python3
"""Speed and memory figures of the engine (benchmarks, not tests).

Usage: tools/speed_bench.py ENGINE [--glaurung PATH] [--threads 1,2,4,8] [--seconds 10]
                            [--skip bench,scaling,glaurung,memory]

- bench: the bench command's node total and nodes per second (one thread).
- scaling: nodes per second of one middlegame search of fixed length for each thread
  count, and the ratio to one thread.
- glaurung: single-thread nodes per second on eight middlegame positions at movetime 3000,
  this engine and glaurung (Threads 1, OwnBook false) one after the other, and the ratio.
- memory: resident size with Hash 16 and Max threads 16 while a search runs.
"""

import argparse
import re
import shutil
import subprocess
import sys
import threading
import time

MIDDLEGAMES = [
    "r1bq1rk1/ppp1ppbp/2np1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 5 8",
    "r2q1rk1/pp1bbppp/2nppn2/8/3NP3/2N1B3/PPPQBPPP/R3K2R w KQ - 4 9",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/R4R1K b - - 3 13",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/P1NBPN2/1PQ2PPP/R4RK1 w - - 1 13",
    "r2qr1k1/1p1nbppp/p2pbn2/4p3/4P3/1NN1BP2/PPPQB1PP/R4RK1 w - - 6 12",
    "3r1rk1/p4ppp/1qn1p3/2b5/8/1P3NP1/PB2QPBP/R4RK1 b - - 2 17",
    "r4rk1/pp2qppp/2n2n2/3p4/3P4/2PB1N2/P4PPP/R2Q1RK1 w - - 0 14",
    "2kr3r/ppq2ppp/2n1pn2/2bp4/8/2P1PN2/PPBN1PPP/R2Q1RK1 w - - 4 12",
]


class Uci:
    def __init__(self, command):
        self.process = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def read_until(self, prefix):
        lines = []
        for line in self.process.stdout:
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines
        raise RuntimeError(f"engine output ended before {prefix!r}")

    def ready(self):
        self.send("isready")
        self.read_until("readyok")

    def search(self, fen, go):
        self.send(f"position fen {fen}")
        self.ready()
        start = time.monotonic()
        self.send(go)
        lines = self.read_until("bestmove")
        return lines, time.monotonic() - start

    def close(self):
        try:
            self.send("quit")
            self.process.wait(timeout=5)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.process.kill()


def last_nodes(lines):
    """Total nodes of the last info line that carries a node count."""
    for line in reversed(lines):
        match = re.search(r"\bnodes (\d+)", line)
        if match and line.startswith("info"):
            return int(match.group(1))
    return 0


def bench(engine):
    out = subprocess.run([engine], input="bench\nquit\n", capture_output=True, text=True).stdout
    match = re.search(r"^(\d+) nodes (\d+) nps$", out, re.M)
    print(f"bench: {match.group(1)} nodes, {match.group(2)} nps")


def scaling(engine, counts, seconds):
    base = None
    for count in counts:
        uci = Uci(engine)
        uci.send("setoption name OwnBook value false")
        uci.send(f"setoption name Max threads value {count}")
        lines, taken = uci.search(MIDDLEGAMES[0], f"go movetime {seconds * 1000}")
        uci.close()
        nps = last_nodes(lines) / taken
        base = base or nps
        print(f"threads {count}: {nps:,.0f} nps, {nps / base:.2f}x one thread")


def versus_glaurung(engine, glaurung):
    totals = {}
    for name, command, options in [("sorrelwick", engine, ["OwnBook value false", "Max threads value 1"]),
                                   ("glaurung", glaurung, ["Threads value 1", "OwnBook value false"])]:
        nodes = seconds = 0
        for fen in MIDDLEGAMES:
            uci = Uci(command)
            uci.send("uci")
            uci.read_until("uciok")
            for option in options:
                uci.send(f"setoption name {option}")
            lines, taken = uci.search(fen, "go movetime 3000")
            uci.close()
            nodes += last_nodes(lines)
            seconds += taken
        totals[name] = nodes / seconds
        print(f"{name}: {nodes} nodes in {seconds:.1f} s, {totals[name]:,.0f} nps")
    print(f"single-thread speed ratio sorrelwick / glaurung: {totals['sorrelwick'] / totals['glaurung']:.2f}")


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def memory(engine):
    uci = Uci(engine)
    uci.send("setoption name OwnBook value false")
    uci.send("setoption name Hash value 16")
    uci.send("setoption name Max threads value 16")
    uci.send(f"position fen {MIDDLEGAMES[0]}")
    uci.ready()
    peak = [0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], resident_kb(uci.process.pid))
            time.sleep(0.05)

    sampler = threading.Thread(target=sample)
    sampler.start()
    uci.send("go movetime 5000")
    uci.read_until("bestmove")
    done.set()
    sampler.join()
    uci.close()
    print(f"resident size with Hash 16 and Max threads 16: peak {peak[0] / 1024:.1f} MB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("engine")
    parser.add_argument("--glaurung", default=shutil.which("glaurung") or "/usr/games/glaurung")
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--skip", default="")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    if "bench" not in skip:
        bench(args.engine)
    if "scaling" not in skip:
        scaling(args.engine, [int(n) for n in args.threads.split(",")], args.seconds)
    if "glaurung" not in skip:
        versus_glaurung(args.engine, args.glaurung)
    if "memory" not in skip:
        memory(args.engine)
    return 0


if __name__ == "__main__":
    sys.exit(main())
