#!/usr/bin/python3
"""Benchmark of one whole run on a large quote list.

Builds, in a scratch directory, a seeded quote list of random printable
lines (20 to 140 bytes, CR LF ends) and a TN.CFG that writes both screens
into that directory. Times a whole run of the program against `wc -l` and
`shuf -n 1` on the same file, then measures the peak resident memory of a
run on that list and on one ten times larger.

Usage: bench.py PROGRAM [--lines N] [--repeat R] [--seed S]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SETTINGS = (b"Tarnivello settings\r\n1.5\r\n.\r\nHere is your quote of the day :\r\n"
            b"1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\n")
# Bytes 0 to 255 folded onto the printable bytes 32 to 126.
PRINTABLE = bytes(32 + b % 95 for b in range(256))
TIME = "/usr/bin/time"


def write_quote_list(path, lines, seed):
    rng = random.Random(seed)
    with open(path, "wb") as out:
        done = 0
        while done < lines:
            count = min(100_000, lines - done)
            lengths = [rng.randint(20, 140) for _ in range(count)]
            pool = rng.randbytes(sum(lengths)).translate(PRINTABLE)
            chunk = bytearray()
            start = 0
            for length in lengths:
                chunk += pool[start:start + length]
                chunk += b"\r\n"
                start += length
            out.write(chunk)
            done += count


def repeat_file(source, target, times):
    data = source.read_bytes()
    with open(target, "wb") as out:
        for _ in range(times):
            out.write(data)


def run_child(command, cwd):
    """Runs one command in a child; gives its wall-clock seconds."""
    started = time.perf_counter()
    status = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - started
    if status != 0:
        sys.exit("%s ended with status %d" % (command[0], status))
    return elapsed


def peak_kib(command, cwd):
    """Peak resident memory of one run, in KiB. A child forked from this
    interpreter would count the interpreter's own pages, so the run is
    started from GNU time, whose small image is all that comes with it
    (about 1 MiB, shown as the baseline). Without it the figure comes from
    wait4 and includes the interpreter's pages, so it is too high."""
    if os.access(TIME, os.X_OK):
        with tempfile.NamedTemporaryFile() as report:
            subprocess.run([TIME, "-f", "%M", "-o", report.name] + command, cwd=cwd,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
            return int(Path(report.name).read_text().split()[-1])
    child = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss


def median_seconds(command, cwd, repeat):
    run_child(command, cwd)  # warm-up: the file is in the page cache after it
    return statistics.median(run_child(command, cwd) for _ in range(repeat))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--seed", type=int, default=1991)
    args = parser.parse_args()
    program = str(Path(args.program).resolve())

    with tempfile.TemporaryDirectory(prefix="tn-bench") as scratch:
        scratch = Path(scratch)
        quotes = scratch / "QUOTES.BBS"
        (scratch / "TN.CFG").write_bytes(SETTINGS)
        write_quote_list(quotes, args.lines, args.seed)
        size = quotes.stat().st_size
        print("quote list: %d lines, %.1f MiB" % (args.lines, size / 2**20))

        tn = median_seconds([program], scratch, args.repeat)
        if not (scratch / "QUOTE.ANS").exists() or not (scratch / "QUOTE.ASC").exists():
            sys.exit("the run wrote no screens")
        wc = median_seconds(["wc", "-l", str(quotes)], scratch, args.repeat)
        shuf = median_seconds(["shuf", "-n", "1", str(quotes)], scratch, args.repeat)
        print("median of %d runs after a warm-up:" % args.repeat)
        print("  tarnivello  %8.1f ms" % (tn * 1000))
        print("  wc -l       %8.1f ms   tarnivello / wc -l    = %.2f" % (wc * 1000, tn / wc))
        print("  shuf -n 1   %8.1f ms   tarnivello / shuf -n 1 = %.2f" % (shuf * 1000, tn / shuf))

        peaks = [("%d lines" % args.lines, peak_kib([program], scratch))]
        repeat_file(quotes, scratch / "larger", 10)
        os.replace(scratch / "larger", quotes)
        peaks.append(("%d lines" % (10 * args.lines), peak_kib([program], scratch)))
        print("peak resident memory of a run:")
        print("  %-16s %8.2f MiB" % ("baseline (true)", peak_kib(["true"], scratch) / 1024))
        for what, kib in peaks:
            print("  %-16s %8.2f MiB" % (what, kib / 1024))

        fast = tn <= shuf / 2
        small = all(kib < 8 * 1024 for _, kib in peaks)
        print("goal: a run at most half of shuf -n 1: %s; peak under 8 MiB: %s" %
              ("met" if fast else "MISSED", "met" if small else "MISSED"))


if __name__ == "__main__":
    main()
