"""Builds the engine from a copy of the sources with make alone, as OpenBench's workers do
(`make -j EXE=<name> CXX=<compiler>`), and checks that its bench gives the CMake build's total:
  python3 make_build_check.py --source ROOT --work DIR --engine CMAKE_ENGINE [--cxx clang++]
Exits 77 (skipped) when the compiler is not installed."""

import argparse
import os
import re
import shutil
import subprocess
import sys

EXE = "sorrelwick-ob"
BENCH_LINE = re.compile(r"^(\d+) nodes (\d+) nps$")
# What a build of the source tree may have left in it; the workers get a clean checkout.
LEFT_BY_BUILDS = re.compile(r"^(\.git|build.*|out|soak-out)$")


def copy_sources(source, target):
    def ignored(folder, names):
        skipped = {name for name in names if name == "__pycache__"}
        if os.path.samefile(folder, source):
            skipped |= {name for name in names if LEFT_BY_BUILDS.match(name)}
        return skipped

    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target, ignore=ignored, symlinks=True)


def bench_total(command, cwd=None):
    run = subprocess.run(command + ["bench"], cwd=cwd, capture_output=True, text=True, timeout=600)
    lines = run.stdout.splitlines()
    if run.returncode != 0 or not lines or not BENCH_LINE.match(lines[-1]):
        sys.exit(f"{' '.join(command)} bench: exit {run.returncode}, last line {lines[-1:]}")
    return int(BENCH_LINE.match(lines[-1]).group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--cxx", default="g++")
    args = parser.parse_args()
    if shutil.which(args.cxx) is None:
        print(f"{args.cxx} is not installed")
        return 77

    tree = os.path.join(args.work, "sources")
    copy_sources(args.source, tree)
    make = ["make", "-j", f"EXE={EXE}", f"CXX={args.cxx}"]
    build = subprocess.run(make, cwd=tree, capture_output=True, text=True)
    if build.returncode != 0:
        sys.exit(f"{' '.join(make)} failed:\n{build.stdout[-4000:]}\n{build.stderr[-4000:]}")
    notes = [line for line in build.stdout.splitlines() if line.startswith("Profile-guided build")]
    print("\n".join(notes) or "profile-guided")
    # g++ is always profiled; clang only with its profile tools.
    if args.cxx.startswith("g++") and notes:
        sys.exit(f"the g++ build was not profile-guided: {notes}")

    again = subprocess.run(make, cwd=tree, capture_output=True, text=True)
    if again.returncode != 0 or "Nothing to be done" not in again.stdout:
        sys.exit(f"a second make rebuilt something:\n{again.stdout[-4000:]}")

    made = bench_total([os.path.join(".", EXE)], cwd=tree)
    expected = bench_total([args.engine])
    print(f"make: {made} nodes, CMake: {expected} nodes")
    if made != expected:
        sys.exit("the two builds' bench totals differ")
    return 0


if __name__ == "__main__":
    sys.exit(main())
