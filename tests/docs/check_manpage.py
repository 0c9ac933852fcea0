#!/usr/bin/env python3
"""The manual page renders with groff's man macros without a warning, and has an entry for
every option the engine lists (the engine's path is the first argument)."""
import os
import re
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PAGE = os.path.join(ROOT, "docs", "sorrelwick.6")
SKIP = 77  # ctest's SKIP_RETURN_CODE


def entry_names(page):
    """The names an entry of the OPTIONS section stands under: the bold words of the line after
    each .TP (.B is bold throughout, .BR bold in its odd-numbered arguments)."""
    names = set()
    section = page.split("\n.SH OPTIONS", 1)[-1].split("\n.SH ", 1)[0]
    for head in re.findall(r"^\.TP\n(.*)$", section, re.M):
        macro, _, rest = head.partition(" ")
        words = shlex.split(rest.replace("\\", ""))
        if macro == ".B":
            names.add(" ".join(words))
        elif macro == ".BR":
            names.update(words[0::2])
    return names


def main():
    groff = shutil.which("groff")
    if groff is None:
        print("check_manpage: groff is not installed (Debian: groff-base)")
        return SKIP
    run = subprocess.run([groff, "-man", "-ww", "-Tutf8", PAGE], capture_output=True, text=True)
    faults = [f"groff: {line}" for line in run.stderr.splitlines()]
    if run.returncode != 0:
        faults.append(f"groff ended with status {run.returncode}")
    if len(sys.argv) > 1:
        listing = subprocess.run([sys.argv[1]], input="uci\nquit\n", capture_output=True, text=True, timeout=30)
        entries = entry_names(open(PAGE, encoding="utf-8").read())
        for name in re.findall(r"^option name (.+?) type ", listing.stdout, re.M):
            if name not in entries:
                faults.append(f"option {name!r} has no entry in the manual page")
    for fault in faults:
        print(fault)
    print(f"check_manpage: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
