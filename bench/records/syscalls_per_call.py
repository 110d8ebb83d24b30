#!/usr/bin/env python3
"""System calls per exported engine call, one operation at a time.

Loads the engine's library (ctypes), fills a record file of the record
benchmark's shape (100-byte records, a 16-byte main key, an 8-byte secondary
key) and runs each operation alone under `strace -c -f`, so that the counts
of one operation are not mixed with those of another. Prints, per operation,
the system calls per call in total and the most frequent ones.

The machine-wide objects lie in an objects folder of the run's own, as on an
installation (a folder on a memory file system: under /dev/shm when it
exists); --fallback leaves them in /dev/shm, where the engine looks at their
names. The last line is the mix: the mean over the five operations.

--warm reads every record once by key before the calls counted (in both
runs, so its calls are taken off too): the counts are then those of a
program that has used the file for a while, its caches filled, where
without it each operation starts in a fresh process. --keyed gives the
records the shape of records_compare --keyed (the main key "K" and 15
digits, key 2 with few repeats; a rewrite changes the payload alone), where
without it key 2 repeats 20 times a value and a rewrite changes it.

Usage: bench/records/syscalls_per_call.py <libVORNIX32MT.so> [--records=N]
       [--calls=N] [--network] [--hold] [--fallback] [--warm] [--keyed]
Needs strace. The work folder is a fresh one under /tmp, removed afterwards.
"""
import argparse
import ctypes
import os
import random
import shutil
import subprocess
import sys
import tempfile

RECORD = 100
OPS = ["insert", "read", "read-next", "rewrite", "delete"]


def definition_text():
    lines = ["0,16,A", "16,8,A"] + ["0,0,A"] * 58
    lines += ["100,Recordl\xe4nge", "2,Anz. verwendete Keys", "4711,Filenummer", "I,Dateityp", "1,Fileversion"]
    return ("\r\n".join(lines) + "\r\n").encode("cp1252")


KEYED = False


def record(i, version=0):
    if KEYED:
        # records_compare --keyed: "K" and 15 digits, key 2 with few repeats
        # (below 8 N), a rewrite changes the payload alone.
        key = b"K%015d" % i
        sec = b"%08d" % ((i * 2654435761) % 800000)
    else:
        key = b"%016d" % i
        sec = b"%08d" % ((i * 7919 + version) % 5000)
    payload = bytes((97 + (i * 31 + k + version) % 26) for k in range(RECORD - 24))
    return key + sec + payload


def worker(args):
    """Runs one operation (args.op) on the prepared folder: the strace target."""
    lib = ctypes.CDLL(args.library)
    task = 4711
    lib.IdxVorxSetDoMsgBoxLogSilent(1)
    if lib.InitIdxForProcess(task, (args.folder + "/VORNIXS.LCK").encode(), 1 if args.network else 0) != 0:
        sys.exit("InitIdxForProcess failed")
    data = (args.folder + "/RECORDS.DAT").encode()
    f = lib.IdxOpen(task, data)
    if f <= 0:
        sys.exit("IdxOpen failed")
    buf = ctypes.create_string_buffer(RECORD)
    rng = random.Random(7)
    n, calls = args.records, args.calls
    held = False

    def hold(i, write):
        nonlocal held
        if not args.hold or i % 1000:
            return
        if held:
            lib.IdxDangerUnLockFileExclusiv(task, f)
        held = lib.IdxDangerLockFileExclusiv(task, f, 1 if write else 0) != 0

    failures = 0
    if args.warm:
        for i in range(n):
            buf.raw = record(i)[:16] + bytes(RECORD - 16)
            failures += lib.IdxRead(task, f, buf) != 0
    if args.op == "insert":
        for i in range(calls):
            hold(i, True)
            buf.raw = record(n + i)
            failures += lib.IdxWrite(task, f, buf) != 0
    elif args.op == "read":
        for i in range(calls):
            hold(i, False)
            buf.raw = record(rng.randrange(n))[:16] + bytes(RECORD - 16)
            failures += lib.IdxRead(task, f, buf) != 0
    elif args.op == "read-next":
        buf.raw = bytes(RECORD)
        if args.hold:
            end = ctypes.create_string_buffer(b"\xff" * 16)
            lib.IdxBoostStart(task, f, 1, buf, end)
            buf.raw = bytes(RECORD)
        failures += lib.IdxStartGroeGleich(task, f, buf, 1) != 0
        for i in range(calls):
            failures += lib.IdxReadNext(task, f, buf) != 0
        if args.hold:
            lib.IdxBoostEnd(task, 0)
    elif args.op == "rewrite":
        for i in range(calls):
            hold(i, True)
            buf.raw = record(rng.randrange(n), 1)
            failures += lib.IdxRewrite(task, f, buf) != 0
    elif args.op == "delete":
        ids = rng.sample(range(n), calls)
        for i, k in enumerate(ids):
            hold(i, True)
            buf.raw = record(k)[:16] + bytes(RECORD - 16)
            failures += lib.IdxDelete(task, f, buf) != 0
    if held:
        lib.IdxDangerUnLockFileExclusiv(task, f)
    lib.IdxClose(task, f)
    lib.QuitIdxForProcess(task)
    if failures:
        sys.exit("%s: %d failures" % (args.op, failures))


def prepare(args):
    lib = ctypes.CDLL(args.library)
    task = 4711
    lib.IdxVorxSetDoMsgBoxLogSilent(1)
    lib.InitIdxForProcess(task, (args.folder + "/VORNIXS.LCK").encode(), 1 if args.network else 0)
    with open(args.folder + "/RECORDS.def", "wb") as out:
        out.write(definition_text())
    data = (args.folder + "/RECORDS.DAT").encode()
    if lib.IdxCreate(task, data) != 0:
        sys.exit("IdxCreate failed")
    f = lib.IdxOpen(task, data)
    buf = ctypes.create_string_buffer(RECORD)
    lib.IdxDangerLockFileExclusiv(task, f, 1)
    for i in range(args.records):
        if i % 1000 == 0:
            lib.IdxDangerUnLockFileExclusiv(task, f)
            lib.IdxDangerLockFileExclusiv(task, f, 1)
        buf.raw = record(i)
        lib.IdxWrite(task, f, buf)
    lib.IdxDangerUnLockFileExclusiv(task, f)
    lib.IdxClose(task, f)
    lib.QuitIdxForProcess(task)


def summary(path):
    counts = {}
    for line in open(path):
        parts = line.split()
        if len(parts) >= 5 and parts[-1] not in ("syscall", "total") and parts[3].isdigit():
            counts[parts[-1]] = int(parts[3])
    return counts


def main():
    p = argparse.ArgumentParser()
    p.add_argument("library")
    p.add_argument("--records", type=int, default=20000)
    p.add_argument("--calls", type=int, default=2000)
    p.add_argument("--network", action="store_true")
    p.add_argument("--hold", action="store_true")
    p.add_argument("--fallback", action="store_true")
    p.add_argument("--warm", action="store_true")
    p.add_argument("--keyed", action="store_true")
    p.add_argument("--op")
    p.add_argument("--folder")
    args = p.parse_args()
    global KEYED
    KEYED = args.keyed
    if args.op:
        worker(args)
        return
    base = tempfile.mkdtemp(prefix="qel-syscalls-")
    os.environ["QEL_PLATFORM_ROOT"] = base + "/root"
    os.makedirs(base + "/root")
    memory = "/dev/shm" if os.path.isdir("/dev/shm") else base
    objects = tempfile.mkdtemp(prefix="qel-objects-", dir=memory)
    if args.fallback:
        os.rmdir(objects)
    os.environ["QEL_OBJECT_FOLDER"] = objects
    try:
        args.folder = base
        prepare(args)
        # The counts of an empty run (load, open, close) are taken off.
        flags = (["--network"] if args.network else []) + (["--hold"] if args.hold else [])
        flags += (["--warm"] if args.warm else []) + (["--keyed"] if args.keyed else [])
        common = [sys.executable, __file__, args.library, "--folder", base, "--records", str(args.records)] + flags

        def traced(op, calls):
            out = base + "/strace-" + op
            subprocess.run(["strace", "-c", "-f", "-o", out] + common + ["--op", op, "--calls", str(calls)],
                           check=True)
            return summary(out)

        mode = ("network" if args.network else "local") + (", hold/boost" if args.hold else "")
        mode += ", objects in /dev/shm" if args.fallback else ", objects folder"
        mode += ", caches filled" if args.warm else ""
        mode += ", keyed records" if args.keyed else ""
        print("system calls per exported call (%s, %d records, %d calls each):" % (mode, args.records, args.calls))
        totals = []
        for op in OPS:
            base_counts = traced(op, 0)
            counts = traced(op, args.calls)
            per = {k: (v - base_counts.get(k, 0)) / args.calls for k, v in counts.items()}
            per = {k: v for k, v in per.items() if v >= 0.05}
            total = sum(per.values())
            top = ", ".join("%s %.1f" % (k, v) for k, v in sorted(per.items(), key=lambda kv: -kv[1]))
            print("  %-10s %5.1f  (%s)" % (op, total, top))
            totals.append(total)
        print("  %-10s %5.1f  (the mean of the five)" % ("mix", sum(totals) / len(totals)))
    finally:
        shutil.rmtree(base, ignore_errors=True)
        shutil.rmtree(objects, ignore_errors=True)


if __name__ == "__main__":
    main()
