#!/usr/bin/env python3
"""Speed and memory figures of the engine (benchmarks, not tests).

Usage: tools/bench/speed_bench.py ENGINE [--glaurung PATH] [--threads 1,2,4,8] [--seconds 10]
                            [--rounds N] [--cpus LIST] [--compare OTHER_ENGINE] [--depth 14] [--hash 16]
                            [--skip bench,scaling,depth,glaurung,memory]

- bench: the bench command's node total and nodes per second (one thread), per round.
- scaling: nodes per second of one middlegame search of fixed length for each thread
  count, and the ratio to one thread. Each round runs every thread count once, each
  followed by as many separate one-thread processes at the same time; the figures are the
  medians over the rounds. Nodes per processor second and the comparison with the separate
  processes tell a slowdown of the engine's threads from one of the machine. --hash sets
  the table size of these searches (16 MB by default): eight threads fill a small table
  eight times as fast, which changes the tree they search and so the speed per node.
- depth: seconds to finish a fixed depth (--depth) on the first middlegame position with
  one thread and with the largest thread count, and the ratio, medians over the rounds.
- glaurung: single-thread nodes per second on eight middlegame positions at movetime 3000,
  this engine and glaurung (Threads 1, OwnBook false) side by side: each position is
  searched by both engines before the next one, the order alternating, so a change in the
  machine's load falls on both. Per position and overall ratios; with several rounds, the
  medians. --compare adds another build of this engine (say, the one before a change) to
  the same rotation, with its own ratios.
- memory: resident size with Hash 16 and Max threads 16 while a search runs.

On a shared machine, pass --rounds 3 or more and read the medians; --cpus pins every
engine to a processor list (taskset syntax, e.g. 2-9), which steadies the figures when
those processors are free. In the scaling figures a list also makes the one-thread
figure the mean of one search on each listed processor alone: give as many processors
as the largest thread count.
"""

import argparse
import os
import re
import shutil
import statistics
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

GLAURUNG_MOVETIME_MS = 3000


def engine_command(command, cpus):
    return (["taskset", "-c", cpus] if cpus else []) + [command]


class Uci:
    def __init__(self, command, cpus=None):
        self.process = subprocess.Popen(engine_command(command, cpus), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                        bufsize=1)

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


def one_search(command, options, fen, go, cpus):
    """Nodes, wall seconds and processor seconds of one search in a fresh process (the
    table starts empty)."""
    uci = Uci(command, cpus)
    uci.send("uci")
    uci.read_until("uciok")
    for option in options:
        uci.send(f"setoption name {option}")
    uci.send(f"position fen {fen}")
    uci.ready()
    cpu_before = process_cpu_seconds(uci.process.pid)
    lines, taken = uci.search(fen, go)
    cpu_taken = process_cpu_seconds(uci.process.pid) - cpu_before
    uci.close()
    return last_nodes(lines), taken, cpu_taken


def bench(engine, rounds, cpus):
    speeds = []
    for _ in range(rounds):
        out = subprocess.run(engine_command(engine, cpus), input="bench\nquit\n", capture_output=True,
                             text=True).stdout
        match = re.search(r"^(\d+) nodes (\d+) nps$", out, re.M)
        speeds.append(int(match.group(2)))
        print(f"bench: {match.group(1)} nodes, {match.group(2)} nps", flush=True)
    if rounds > 1:
        print(f"bench: median {statistics.median(speeds):,.0f} nps over {rounds} rounds")


def process_cpu_seconds(pid):
    """User plus system time of a running process."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def ready_engine(engine, threads, cpus, hash_mb):
    """An engine set to `threads` and `hash_mb`, its workers created before any clock starts."""
    uci = Uci(engine, cpus)
    uci.send("uci")
    uci.read_until("uciok")
    uci.send("setoption name OwnBook value false")
    uci.send(f"setoption name Max threads value {threads}")
    uci.send(f"setoption name Hash value {hash_mb}")
    uci.send("go depth 1")
    uci.read_until("bestmove")
    return uci


def timed_search(engine, threads, seconds, cpus, hash_mb):
    """Nodes, wall seconds and processor seconds of one middlegame search of fixed length."""
    uci = ready_engine(engine, threads, cpus, hash_mb)
    cpu_before = process_cpu_seconds(uci.process.pid)
    lines, taken = uci.search(MIDDLEGAMES[0], f"go movetime {seconds * 1000}")
    cpu_taken = process_cpu_seconds(uci.process.pid) - cpu_before
    uci.close()
    return last_nodes(lines), taken, cpu_taken


def processor_list(cpus):
    """The processors of a taskset list such as 0-7 or 0,2,4-6."""
    processors = []
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        processors.extend(range(int(first), int(last or first) + 1))
    return processors


def separate_processes(engine, count, seconds, cpus, hash_mb):
    """Total nodes per second of `count` one-thread searches running at the same time, on
    the same processors as the engine's threads (free to move between them as those are)."""
    results = [None] * count

    def run(index):
        results[index] = timed_search(engine, 1, seconds, cpus, hash_mb)

    workers = [threading.Thread(target=run, args=(index,)) for index in range(count)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return sum(nodes / taken for nodes, taken, _ in results)


def one_thread(engine, seconds, cpus, hash_mb):
    """Nodes, wall and processor seconds of one thread. With a processor list, the mean over
    one search alone on each listed processor in turn: the processors of a virtual machine
    can differ in speed by a sixth, and the one a single search lands on would otherwise
    decide every ratio."""
    if not cpus:
        return timed_search(engine, 1, seconds, cpus, hash_mb)
    runs = [timed_search(engine, 1, seconds, str(processor), hash_mb) for processor in processor_list(cpus)]
    return tuple(statistics.mean(run[i] for run in runs) for i in range(3))


def scaling(engine, counts, seconds, rounds, cpus, hash_mb):
    """Total nodes per second per thread count, and two figures that tell the engine's share
    of a shortfall from the machine's: nodes per processor second, which falls only when
    the threads slow each other down or the processors slow down (shared caches, clock
    rates), and the largest count set against as many separate one-thread processes run
    at the same time, which meet the same machine but share nothing. Each round's ratios
    are also taken against that round's first count, measured just before, so that a slow
    change in the machine's load falls on both."""
    speeds = {count: [] for count in counts}
    per_cpu = {count: [] for count in counts}
    paired = {count: [] for count in counts}
    versus_processes = {count: [] for count in counts if count > 1}
    for round_number in range(rounds):
        for count in counts:
            if count == 1:
                nodes, taken, cpu_taken = one_thread(engine, seconds, cpus, hash_mb)
            else:
                nodes, taken, cpu_taken = timed_search(engine, count, seconds, cpus, hash_mb)
            speeds[count].append(nodes / taken)
            per_cpu[count].append(nodes / cpu_taken if cpu_taken > 0 else 0)
            paired[count].append(speeds[count][-1] / speeds[counts[0]][-1])
            busy = cpu_taken / taken
            print(f"round {round_number + 1} threads {count}: {nodes / taken:,.0f} nps, {busy:.2f} processors "
                  f"busy, {per_cpu[count][-1]:,.0f} nodes per processor second, "
                  f"{paired[count][-1]:.2f}x this round's {counts[0]} thread(s)", flush=True)
            if count > 1:
                separate = separate_processes(engine, count, seconds, cpus, hash_mb)
                versus_processes[count].append(speeds[count][-1] / separate)
                print(f"round {round_number + 1} {count} separate processes: {separate:,.0f} nps in total",
                      flush=True)
    base = statistics.median(speeds[counts[0]])
    base_cpu = statistics.median(per_cpu[counts[0]])
    for count in counts:
        nps = statistics.median(speeds[count])
        cpu = statistics.median(per_cpu[count])
        print(f"threads {count}: median {nps:,.0f} nps, {nps / base:.2f}x {counts[0]} thread(s); "
              f"{cpu:,.0f} nodes per processor second, {cpu / base_cpu:.2f} of {counts[0]} thread(s)")
    for count in counts[1:]:
        ratios = paired[count]
        print(f"threads {count}: median of the rounds' ratios {statistics.median(ratios):.2f}x "
              f"{counts[0]} thread(s) ({' '.join(f'{r:.2f}' for r in ratios)})")
    for count, ratios in versus_processes.items():
        print(f"threads {count} against {count} separate processes: median "
              f"{statistics.median(ratios):.2f} ({' '.join(f'{r:.2f}' for r in ratios)})")
    return {count: statistics.median(speeds[count]) for count in counts}


def depth_search(engine, threads, depth, cpus, hash_mb):
    """Seconds one search takes to finish `depth` on the first middlegame position."""
    uci = ready_engine(engine, threads, cpus, hash_mb)
    _, taken = uci.search(MIDDLEGAMES[0], f"go depth {depth}")
    uci.close()
    return taken


def time_to_depth(engine, counts, depth, rounds, cpus, hash_mb, every=False):
    """Time to a fixed depth with one thread and with the largest count (every count when
    `every`), interleaved by round."""
    pair = [1, counts[-1]] if counts[-1] > 1 else [1]
    if every:
        pair = sorted(set([1] + counts))
    taken = {count: [] for count in pair}
    for round_number in range(rounds):
        for count in pair:
            taken[count].append(depth_search(engine, count, depth, cpus, hash_mb))
            print(f"round {round_number + 1} depth {depth} threads {count}: {taken[count][-1]:.2f} s", flush=True)
    one = statistics.median(taken[1])
    for count in pair:
        median = statistics.median(taken[count])
        print(f"depth {depth} threads {count}: median {median:.2f} s, {one / median:.2f}x faster than 1 thread")
    return {count: statistics.median(taken[count]) for count in pair}


def plot_scaling(path, speeds, depth_times, depth, rounds):
    """Nodes per second and time to depth against threads, each with the ideal line."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FormatStrFormatter

    fig, axes = plt.subplots(1, 2, figsize=(9, 3.6))
    panels = [(axes[0], speeds, "nodes per second (millions)", 1e-6, lambda base, n: base * n),
              (axes[1], depth_times, f"seconds to depth {depth}", 1.0, lambda base, n: base / n)]
    for ax, figures, label, unit, ideal in panels:
        if not figures:
            ax.set_visible(False)
            continue
        counts = sorted(figures)
        base = figures[counts[0]] / counts[0] if ideal(1, 2) > 1 else figures[counts[0]] * counts[0]
        ax.plot(counts, [ideal(base, n) * unit for n in counts], "--", color="gray", label="ideal")
        ax.plot(counts, [figures[n] * unit for n in counts], "o-", color="tab:blue", label="measured")
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_xticks(counts, [str(n) for n in counts])
        ax.yaxis.set_major_formatter(FormatStrFormatter("%g"))
        ax.yaxis.set_minor_formatter(FormatStrFormatter("%g"))
        ax.set_xlabel("threads")
        ax.set_ylabel(label)
        ax.grid(alpha=0.3, which="both")
        ax.legend(fontsize=8)
    fig.suptitle(f"Thread scaling, medians of {rounds} round(s); a shared, noisy machine", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=80)
    print(f"plot: {path}")


def versus_glaurung(engine, glaurung, rounds, cpus, compare=None):
    sorrelwick_options = ["OwnBook value false", "Max threads value 1"]
    players = {"sorrelwick": (engine, sorrelwick_options),
               "glaurung": (glaurung, ["Threads value 1", "OwnBook value false"])}
    if compare:
        players["compared"] = (compare, sorrelwick_options)
    ours = [name for name in players if name != "glaurung"]
    per_position = {name: [[] for _ in MIDDLEGAMES] for name in ours}  # ratios per round
    per_position_cpu = {name: [[] for _ in MIDDLEGAMES] for name in ours}
    overall = {name: [] for name in ours}
    overall_cpu = {name: [] for name in ours}
    for round_number in range(rounds):
        totals = {name: [0, 0.0, 0.0] for name in players}
        for index, fen in enumerate(MIDDLEGAMES):
            names = list(players)
            shift = (round_number + index) % len(names)
            names = names[shift:] + names[:shift]
            speed = {}
            speed_cpu = {}
            for name in names:
                command, options = players[name]
                nodes, taken, cpu_taken = one_search(command, options, fen, f"go movetime {GLAURUNG_MOVETIME_MS}",
                                                     cpus)
                totals[name][0] += nodes
                totals[name][1] += taken
                totals[name][2] += cpu_taken
                speed[name] = nodes / taken
                speed_cpu[name] = nodes / cpu_taken if cpu_taken > 0 else 0
            text = ", ".join(f"{name} {speed[name]:,.0f} nps" for name in players)
            for name in ours:
                per_position[name][index].append(speed[name] / speed["glaurung"])
                per_position_cpu[name][index].append(speed_cpu[name] / speed_cpu["glaurung"])
            ratios = " ".join(f"{per_position[name][index][-1]:.2f}" for name in ours)
            ratios_cpu = " ".join(f"{per_position_cpu[name][index][-1]:.2f}" for name in ours)
            print(f"round {round_number + 1} position {index + 1}: {text}, ratio {ratios}, "
                  f"per processor second {ratios_cpu}", flush=True)
        nps = {name: nodes / seconds for name, (nodes, seconds, _) in totals.items()}
        nps_cpu = {name: nodes / cpu for name, (nodes, _, cpu) in totals.items()}
        for name in ours:
            overall[name].append(nps[name] / nps["glaurung"])
            overall_cpu[name].append(nps_cpu[name] / nps_cpu["glaurung"])
        text = ", ".join(f"{name} {nps[name]:,.0f} nps" for name in players)
        print(f"round {round_number + 1}: {text}, ratio {' '.join(f'{overall[n][-1]:.2f}' for n in ours)}",
              flush=True)
    for name in ours:
        label = "" if name == "sorrelwick" else f" ({name}: {compare})"
        for index, ratios in enumerate(per_position[name]):
            print(f"position {index + 1}{label}: median ratio {statistics.median(ratios):.2f}, per processor "
                  f"second {statistics.median(per_position_cpu[name][index]):.2f}")
        each = " ".join(f"{ratio:.2f}" for ratio in overall[name])
        rounds_text = f" (median of {rounds} rounds: {each})" if rounds > 1 else ""
        print(f"single-thread speed ratio {name} / glaurung{label}: {statistics.median(overall[name]):.2f}"
              + rounds_text)
        each = " ".join(f"{ratio:.2f}" for ratio in overall_cpu[name])
        rounds_text = f" (median of {rounds} rounds: {each})" if rounds > 1 else ""
        print(f"single-thread speed ratio per processor second {name} / glaurung{label}: "
              f"{statistics.median(overall_cpu[name]):.2f}" + rounds_text)
        position_medians = [statistics.median(ratios) for ratios in per_position[name]]
        position_medians_cpu = [statistics.median(ratios) for ratios in per_position_cpu[name]]
        print(f"single-thread speed ratio {name} / glaurung{label}, median over the positions: "
              f"{statistics.median(position_medians):.2f}, per processor second "
              f"{statistics.median(position_medians_cpu):.2f}")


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
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--cpus", default="", help="processor list for taskset, e.g. 2-9")
    parser.add_argument("--compare", default="", help="another engine build to measure in the same rotation")
    parser.add_argument("--depth", type=int, default=14, help="depth of the time-to-depth figure")
    parser.add_argument("--hash", type=int, default=16, help="Hash in MB for the scaling and depth figures")
    parser.add_argument("--skip", default="")
    parser.add_argument("--plot", default="", help="PNG of the thread scaling (needs matplotlib); "
                        "the time to depth is then measured at every thread count")
    args = parser.parse_args()
    speeds, depth_times = {}, {}
    skip = set(filter(None, args.skip.split(",")))
    if "bench" not in skip:
        bench(args.engine, args.rounds, args.cpus)
    if "scaling" not in skip:
        speeds = scaling(args.engine, [int(n) for n in args.threads.split(",")], args.seconds, args.rounds,
                         args.cpus, args.hash)
    if "depth" not in skip:
        depth_times = time_to_depth(args.engine, [int(n) for n in args.threads.split(",")], args.depth,
                                    args.rounds, args.cpus, args.hash, every=bool(args.plot))
    if args.plot:
        plot_scaling(args.plot, speeds, depth_times, args.depth, args.rounds)
    if "glaurung" not in skip:
        versus_glaurung(args.engine, args.glaurung, args.rounds, args.cpus, args.compare or None)
    if "memory" not in skip:
        memory(args.engine)
    return 0


if __name__ == "__main__":
    sys.exit(main())
