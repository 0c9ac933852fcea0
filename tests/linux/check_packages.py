#!/usr/bin/env python3
"""Checks the downloads tools/ci/build-linux leaves in BUILD_ROOT, as a user gets them: each
SHA256SUMS line holds, each tar file unpacks into its own folder with the licences, and each
executable in it is static (no program interpreter), position-independent where expected, of
the processor its name says, and answers `uci` started with an empty environment (the ARM ones
under qemu-user).

Usage: check_packages.py BUILD_ROOT
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile

PT_INTERP = 3
ET_DYN = 3
EM_ARM, EM_X86_64, EM_AARCH64 = 40, 62, 183
# executable: (package, ELF machine, 64-bit, position-independent, emulator)
EXECUTABLES = {
    "sorrelwick-x86-64": ("linux-x86-64", EM_X86_64, True, True, None),
    "sorrelwick-x86-64-v3": ("linux-x86-64", EM_X86_64, True, True, None),
    "sorrelwick-aarch64": ("linux-arm", EM_AARCH64, True, True, "qemu-aarch64"),
    # Debian's armhf toolchain has no start file for a static position-independent program.
    "sorrelwick-armv7": ("linux-arm", EM_ARM, False, False, "qemu-arm"),
}
COMMON_FILES = ["README.txt", "LICENSE", "LICENSE-fathom", "sorrelwick.6"]


def elf_facts(path):
    """(64-bit, file type, machine, program header types) of an ELF file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[5] != 1:
        raise ValueError(f"{path}: not a little-endian ELF file")
    wide = data[4] == 2
    kind, machine = struct.unpack_from("<HH", data, 16)
    if wide:
        phoff, = struct.unpack_from("<Q", data, 32)
        phentsize, phnum = struct.unpack_from("<HH", data, 54)
    else:
        phoff, = struct.unpack_from("<I", data, 28)
        phentsize, phnum = struct.unpack_from("<HH", data, 42)
    types = [struct.unpack_from("<I", data, phoff + i * phentsize)[0] for i in range(phnum)]
    return wide, kind, machine, types


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        return ok


def check_sums(checks, root):
    sums = os.path.join(root, "SHA256SUMS")
    if not checks.check(os.path.exists(sums), "SHA256SUMS present"):
        return []
    listed = []
    with open(sums) as f:
        for line in f:
            digest, name = line.split(maxsplit=1)
            name = name.strip().lstrip("*")
            listed.append(name)
            path = os.path.join(root, name)
            checks.check(os.path.exists(path) and sha256(path) == digest, f"SHA256SUMS line of {name} holds")
    for package in ("sorrelwick-linux-x86-64.tar.gz", "sorrelwick-linux-arm.tar.gz"):
        checks.check(package in listed, f"{package} listed in SHA256SUMS")
    if os.path.exists(os.path.join(root, "sorrelwick-windows.zip")):
        checks.check("sorrelwick-windows.zip" in listed, "sorrelwick-windows.zip listed in SHA256SUMS")
    return listed


def check_executable(checks, path, facts):
    name = os.path.basename(path)
    _, machine, wide, pie, emulator = facts
    elf_wide, kind, elf_machine, types = elf_facts(path)
    checks.check(elf_machine == machine and elf_wide == wide, f"{name}: ELF of its processor")
    checks.check(PT_INTERP not in types, f"{name}: static, no program interpreter")
    checks.check((kind == ET_DYN) == pie, f"{name}: {'position-independent' if pie else 'fixed-address'}")
    command = [shutil.which(emulator), path] if emulator else [path]
    if emulator and command[0] is None:
        checks.check(False, f"{name}: {emulator} not found")
        return
    run = subprocess.run(command, input=b"uci\nquit\n", capture_output=True, env={}, timeout=120)
    lines = run.stdout.decode("utf-8", "replace").splitlines()
    checks.check(run.returncode == 0 and "uciok" in lines and "id name Sorrelwick 1.0 beta" in lines
                 and "option name SyzygyPath type string default <empty>" in lines,
                 f"{name}: answers uci with an empty environment, Syzygy listed")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    checks = Checks()
    check_sums(checks, root)
    with tempfile.TemporaryDirectory() as unpacked:
        for package in ("linux-x86-64", "linux-arm"):
            archive = os.path.join(root, f"sorrelwick-{package}.tar.gz")
            if not checks.check(os.path.exists(archive), f"{archive} present"):
                continue
            with tarfile.open(archive) as tar:
                members = tar.getmembers()
                checks.check(all(m.name.split("/")[0] == f"sorrelwick-{package}" for m in members),
                             f"{package}: unpacks into sorrelwick-{package}/")
                tar.extractall(unpacked, filter="data") if hasattr(tarfile, "data_filter") else tar.extractall(unpacked)
            folder = os.path.join(unpacked, f"sorrelwick-{package}")
            expected = sorted(COMMON_FILES + [e for e, facts in EXECUTABLES.items() if facts[0] == package])
            checks.check(sorted(os.listdir(folder)) == expected, f"{package}: holds {' '.join(expected)}")
            with open(os.path.join(folder, "LICENSE")) as f:
                checks.check("GNU GENERAL PUBLIC LICENSE" in f.read(200) , f"{package}: LICENSE is the GPL")
            for name in os.listdir(folder):
                if name in EXECUTABLES:
                    path = os.path.join(folder, name)
                    checks.check(os.access(path, os.X_OK), f"{name}: executable")
                    check_executable(checks, path, EXECUTABLES[name])
    print(f"packages: {checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
