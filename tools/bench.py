#!/usr/bin/python3
"""Benchmark of whole runs, against cat, shuf, true and a floor, in one series.

Builds, in a scratch directory, a seeded quote list of random printable
lines (20 to 140 bytes, CR LF ends), a five-line one, and a TN.CFG that
writes both screens next to them. Then, in rounds, it times with hyperfine:

  - on the large list: `cat LIST` (one reading, at the kernel's speed),
    `cat LIST LIST` (two), `shuf -n 1 LIST`, and runs of the program whose
    clock is fixed so that the chosen line lies near the start (best), in
    the middle (typical) and near the end (worst), which find the line
    marks an earlier run kept, as every run but the first after a change
    of the list does; and the worst run with those marks removed before
    each run (worst, no marks: the first run after a change);
  - on the five-line list: `true`, `shuf -n 1 LIST` and a run;
  - on both lists, the floor (tools/bench_floor.cpp, compiled here): a
    small program that only reads the list twice and replaces two files of
    the screens' sizes durably (write, fsync, rename, then fsync the
    directory), the least a run that keeps its promises can cost.

Every command of a series runs in the same hyperfine call, one round after
another, and the ratios are taken within each round: a goal counts as met
only when every round meets it. On the large list every command starts
through the same `env` with libfaketime preloaded; only the program's
clock is fixed (FAKETIME_ONLY_CMDS), not the times of files
(NO_FAKE_STAT), so all pay the same for the launch. The runs start once
the list is older than the kept marks' racy margin (3 s), as a list
written before today's runs is.
With --against, an earlier build of the program runs beside it on the
five-line list (in the same directory, on the same files, each finding the
screens the other left), and the ratio of a run to it is a goal: a small
run no dearer than before.

Last, the peak resident memory of runs on the list and on one ten times
larger (PEAK_RUNS each, the range given, and how far the largest is
under or over the goal), next to that of `true`, from GNU time (a
stripped copy of the program is measured: debug sections are never
loaded).

The import series (--import-series, or --only-import for it alone):
a seeded list of --lines UTF-8 lines (words, some with accents, curly
quotes and dashes, LF ends) is imported as QUOTES.BBS beside
`iconv -f UTF-8 -t CP437//TRANSLIT LIST -o OUT` in the same directory,
in one hyperfine call a round; the ratio import / iconv is a goal (at
most 1.0), and so is the import's peak resident memory (at most 1.2 times
the list's size + 4 MiB).

Usage: bench.py PROGRAM [--lines N] [--rounds R] [--runs K] [--seed S]
                        [--dir DIR] [--against EARLIER_PROGRAM]
                        [--import-series | --only-import]
The floor is compiled with $CXX (default g++).
"""

import argparse
import json
import os
import random
import shutil
import statistics
import struct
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
FAKETIME_LIBRARIES = ["/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                      "/usr/lib/faketime/libfaketime.so.1",
                      "/usr/local/lib/faketime/libfaketime.so.1"]
DAY = "2026-01-02 "

# The goals: (what, numerator, denominator, at most). The pick reads the
# list once and then from the line mark at or before the drawn line, so a
# run on the large list is held to one reading: to the floor (two
# readings and the durable replacement) and to `cat LIST` once.
LARGE_GOALS = [
    ("worst run / floor", "worst", "floor", 0.6),
    ("worst run / cat once", "worst", "cat1", 1.15),
    ("typical run / floor", "typical", "floor", 0.6),
]
SMALL_GOALS = []
# Ratios shown beside the goals, without one.
LARGE_NO_GOALS = [("worst, no marks / floor", "worst_no_marks", "floor")]
MARKS_NAME = ".tarnivello.marks"
RACY_MARGIN = 3.0  # seconds
PEAK_GOAL_KIB = 2 * 1024
PEAK_RUNS = 10
# Ratios shown without a goal.
LARGE_FLOOR = [("best run / floor", "best", "floor"),
               ("typical run / cat once", "typical", "cat1"),
               ("worst run / cat twice", "worst", "cat"),
               ("worst run / shuf -n 1", "worst", "shuf"),
               ("cat once / floor", "cat1", "floor")]
SMALL_FLOOR = [("run / floor", "run", "floor"),
               ("run / shuf -n 1", "run", "shuf"),
               ("run / true", "run", "true")]
FLOOR_SOURCE = Path(__file__).resolve().parent / "bench_floor.cpp"


def build_floor(path):
    """Compiles the floor program, linked as lean as the program itself."""
    compiler = os.environ.get("CXX") or "g++"
    subprocess.run([compiler, "-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror",
                    "-static-libstdc++", "-static-libgcc", "-o", str(path),
                    str(FLOOR_SOURCE)], check=True)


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


def line_of(path, number):
    """Line `number` of the list, counted from 1."""
    with open(path, "rb") as quotes:
        for index, line in enumerate(quotes, 1):
            if index == number:
                return line.rstrip(b"\r\n")
    raise ValueError("no line %d" % number)


def single(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def line_index(clock, count):
    """The line index k a run at this clock draws for a list of `count`
    lines: the seed from the time of day, one step of the generator."""
    hours, minutes, seconds, hundredths = clock
    reading = single((((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths) / 100.0)
    bits = struct.unpack("<Q", struct.pack("<d", reading))[0]
    word = ((bits >> 32) & 0xFFFF) ^ ((bits >> 48) & 0xFFFF)
    state = ((word << 8) * 16598013 + 12820163) % 16777216
    return state * count // 16777216


def clock_near(fraction, count):
    """The clock (on whole minutes) whose line index lies nearest to that
    fraction of the list."""
    best = None
    for hours in range(24):
        for minutes in range(60):
            k = line_index((hours, minutes, 0, 0), count)
            distance = abs(k - fraction * count)
            if k >= 1 and (best is None or distance < best[0]):
                best = (distance, (hours, minutes, 0, 0), k)
    return best[1], best[2]


def clock_text(clock):
    return "%02d:%02d:%02d.%02d" % clock


def faketime_library():
    for path in FAKETIME_LIBRARIES:
        if os.path.exists(path):
            return path
    return None


def hyperfine(commands, cwd, runs, warmup, prepare=None):
    """One hyperfine call over the named commands; gives each one's median
    seconds. prepare: a command to run before each run of a command, by
    name (the others prepare with `true`)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        arguments = ["hyperfine", "--shell=none", "--style=none", "--warmup", str(warmup),
                     "--runs", str(runs), "--export-json", report.name]
        if prepare:
            # One --prepare per command, in the commands' order.
            for name, _ in commands:
                arguments += ["--prepare", prepare.get(name, "true")]
        for name, command in commands:
            arguments += ["--command-name", name, command]
        # hyperfine's warnings about outliers would only clutter the report.
        done = subprocess.run(arguments, cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(done.stderr)
        results = json.loads(Path(report.name).read_text())["results"]
    return {result["command"]: statistics.median(result["times"]) for result in results}


def peak_kib(command, cwd):
    """Peak resident memory of one run, in KiB, from GNU time, whose own
    small image is all that comes with it."""
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run([TIME, "-f", "%M", "-o", report.name] + command, cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
        return int(Path(report.name).read_text().split()[-1])


def chosen_quote(directory):
    """The quote line of QUOTE.ASC: the one after the saying and the empty
    line."""
    lines = (directory / "QUOTE.ASC").read_bytes().split(b"\r\n")
    return lines[7]


def screen_sizes(directory):
    """The sizes of the two screens in a directory, as the floor takes them."""
    return "%d %d" % ((directory / "QUOTE.ANS").stat().st_size,
                      (directory / "QUOTE.ASC").stat().st_size)


def spread(values):
    low, high = min(values), max(values)
    return "%.2f" % low if abs(high - low) < 0.005 else "%.2f-%.2f" % (low, high)


def report_ratios(ratios, rounds):
    for what, top, bottom in ratios:
        print("  %-26s %-11s" % (what, spread([medians[top] / medians[bottom]
                                               for medians in rounds])))


def report_no_goals(ratios, rounds):
    for what, top, bottom in ratios:
        print("  %-26s %-11s (no goal)" % (what, spread([medians[top] / medians[bottom]
                                                          for medians in rounds])))


def wait_past_racy_margin(path):
    """Until the file's last change lies the racy margin in the past."""
    while time.time() < path.stat().st_ctime + RACY_MARGIN + 0.05:
        time.sleep(0.1)


def report_goals(goals, rounds):
    missed = 0
    for what, top, bottom, limit in goals:
        ratios = [medians[top] / medians[bottom] for medians in rounds]
        verdict = "met" if max(ratios) <= limit else "MISSED"
        if verdict != "met":
            missed += 1
        print("  %-26s %-11s (goal at most %.2f): %s" % (what, spread(ratios), limit, verdict))
    return missed


IMPORT_WORDS = ["the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "time",
                "flies", "like", "an", "arrow", "fruit", "banana", "caf\u00e9",
                "na\u00efve", "\u00fcber", "\u201cquoted\u201d", "\u2014", "se\u00f1or",
                "stra\u00dfe"]
IMPORT_GOAL = 1.0
IMPORT_PEAK_GOAL = (1.2, 4 * 1024)  # times the list's size, plus KiB


def write_utf8_list(path, lines, seed):
    """Lines of 3 to 22 words, a fifth of them beyond ASCII, about 73
    bytes on average: 1,000,000 lines make some 70 MiB."""
    rng = random.Random(seed)
    with open(path, "w", encoding="utf-8") as out:
        for start in range(0, lines, 100_000):
            out.write("".join(" ".join(rng.choice(IMPORT_WORDS)
                                       for _ in range(rng.randint(3, 22))) + "\n"
                              for _ in range(min(100_000, lines - start))))


def import_series(program, scratch, args):
    """The import beside iconv, one series a round; gives the goals missed."""
    directory = scratch / "import"
    directory.mkdir()
    source = directory / "list.txt"
    write_utf8_list(source, args.lines, args.seed)
    size_kib = source.stat().st_size / 1024
    commands = [("iconv", "iconv -f UTF-8 -t CP437//TRANSLIT %s -o %s"
                 % (source, directory / "iconv.out")),
                ("import", "%s --import %s" % (program, source))]
    for _, command in commands:  # once by hand: both work here
        subprocess.run(command.split(), cwd=directory, stdout=subprocess.DEVNULL, check=True)
    rounds = [hyperfine(commands, directory, args.runs, 2) for _ in range(args.rounds)]
    peaks = [peak_kib([str(program), "--import", str(source)], directory)
             for _ in range(3)]
    iconv_peak = peak_kib(commands[0][1].split(), directory)
    print("\nimport: %d UTF-8 lines, %.1f MiB, %d rounds of %d runs each (ms, range):" % (
        args.lines, size_kib / 1024, args.rounds, args.runs))
    for name, _ in commands:
        print("  %-8s %s" % (name, spread([r[name] * 1000 for r in rounds])))
    missed = report_goals([("import / iconv", "import", "iconv", IMPORT_GOAL)], rounds)
    limit = IMPORT_PEAK_GOAL[0] * size_kib + IMPORT_PEAK_GOAL[1]
    verdict = "met" if max(peaks) <= limit else "MISSED"
    print("  peak of the import       %.1f-%.1f MiB (goal at most %.1f MiB = 1.2 x the list + "
          "4 MiB; iconv %.1f MiB): %s" % (min(peaks) / 1024, max(peaks) / 1024, limit / 1024,
                                          iconv_peak / 1024, verdict))
    return missed + (verdict != "met")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=10,
                        help="runs of each command per round on the large list "
                             "(twenty times as many on the five-line one)")
    parser.add_argument("--seed", type=int, default=1991)
    parser.add_argument("--dir", help="where the scratch directory goes")
    parser.add_argument("--against", help="an earlier build, timed beside the run on the "
                                          "five-line list")
    parser.add_argument("--import-series", action="store_true",
                        help="also time --import beside iconv")
    parser.add_argument("--only-import", action="store_true",
                        help="time --import beside iconv and nothing else")
    args = parser.parse_args()
    if shutil.which("hyperfine") is None:
        sys.exit("bench.py needs hyperfine")
    faketime = faketime_library()
    if faketime is None:
        sys.exit("bench.py needs libfaketime (Debian: faketime)")

    with tempfile.TemporaryDirectory(prefix="tn-bench", dir=args.dir) as scratch:
        scratch = Path(scratch)
        # The program is called by its own name: libfaketime fixes the clock
        # of that command alone.
        program = scratch / "tarnivello"
        subprocess.run(["strip", "-o", str(program), str(Path(args.program).resolve())],
                       check=True)
        if args.only_import:
            missed = import_series(program, scratch, args)
            print("\n%s" % ("every goal met" if missed == 0 else "%d goals missed" % missed))
            return
        floor = scratch / "bench_floor"
        build_floor(floor)
        large, small = scratch / "large", scratch / "small"
        for directory, lines in ((large, args.lines), (small, 5)):
            directory.mkdir()
            (directory / "TN.CFG").write_bytes(SETTINGS)
            write_quote_list(directory / "QUOTES.BBS", lines, args.seed)
        quotes = large / "QUOTES.BBS"
        print("quote list: %d lines, %.1f MiB; the five-line list: %d bytes" % (
            args.lines, quotes.stat().st_size / 2**20, (small / "QUOTES.BBS").stat().st_size))

        launch = "env LD_PRELOAD=%s FAKETIME_ONLY_CMDS=tarnivello NO_FAKE_STAT=1 TZ=UTC" % faketime
        wait_past_racy_margin(quotes)
        large_commands = [("cat1", "%s cat %s" % (launch, quotes)),
                          ("cat", "%s cat %s %s" % (launch, quotes, quotes)),
                          ("shuf", "%s shuf -n 1 %s" % (launch, quotes))]
        for name, fraction in (("best", 0.01), ("typical", 0.5), ("worst", 0.99)):
            clock, k = clock_near(fraction, args.lines)
            command = '%s FAKETIME="%s%s" %s' % (launch, DAY, clock_text(clock), program)
            large_commands.append((name, command))
            # Once by hand: the clock must draw the line it is meant to.
            subprocess.run(["env", "LD_PRELOAD=" + faketime, "FAKETIME_ONLY_CMDS=tarnivello",
                            "NO_FAKE_STAT=1", "TZ=UTC", "FAKETIME=" + DAY + clock_text(clock),
                            str(program)],
                           cwd=large, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           check=True)
            if chosen_quote(large) != line_of(quotes, k):
                sys.exit("the run at %s did not choose line %d" % (clock_text(clock), k))
            print("  %-8s clock %s chooses line %d (%.1f%% of the list)" % (
                name, clock_text(clock), k, 100.0 * k / args.lines))
            if name == "worst":
                large_commands.append(("worst_no_marks", command))
        if not (large / MARKS_NAME).exists():
            sys.exit("the runs on the large list kept no line marks")
        large_prepare = {"worst_no_marks": "rm -f %s" % (large / MARKS_NAME)}
        # The floor writes files of the sizes of the screens a run there
        # writes (those of the worst run on the large list).
        large_commands.append(("floor", "%s %s %s . %s" % (launch, floor, quotes,
                                                          screen_sizes(large))))
        subprocess.run([str(program)], cwd=small, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        small_commands = [("true", "true"),
                          ("shuf", "shuf -n 1 QUOTES.BBS"),
                          ("run", str(program))]
        small_goals = list(SMALL_GOALS)
        if args.against:
            # Stripped as the program is; it writes the same screens from
            # the same files.
            before = scratch / "tarnivello-before"
            subprocess.run(["strip", "-o", str(before), str(Path(args.against).resolve())],
                           check=True)
            subprocess.run([str(before)], cwd=small, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, check=True)
            small_commands.append(("before", str(before)))
            small_goals.append(("run / before", "run", "before", 1.0))
        small_commands.append(("floor", "%s QUOTES.BBS . %s" % (floor, screen_sizes(small))))
        for directory, commands in ((large, large_commands), (small, small_commands)):
            # Once by hand: the floor runs where it is timed.
            subprocess.run(commands[-1][1].split(), cwd=directory, check=True)

        large_rounds, small_rounds = [], []
        for _ in range(args.rounds):
            large_rounds.append(hyperfine(large_commands, large, args.runs, 2, large_prepare))
            small_rounds.append(hyperfine(small_commands, small, 20 * args.runs, 20))

        print("\n%d rounds; in each, every command of a series ran its runs side by side" %
              args.rounds)
        print("%d lines, medians of %d runs per round, in ms (range over the rounds):" % (
            args.lines, args.runs))
        for name, _ in large_commands:
            print("  %-15s %s" % (name.replace("_", " ").replace("worst no", "worst, no"),
                                  spread([r[name] * 1000 for r in large_rounds])))
        print("5 lines, medians of %d runs per round, in ms:" % (20 * args.runs))
        for name, _ in small_commands:
            print("  %-8s %s" % (name, spread([r[name] * 1000 for r in small_rounds])))

        print("\ngoals (ratios within each round, range over the rounds):")
        missed = report_goals(LARGE_GOALS, large_rounds)
        report_no_goals(LARGE_NO_GOALS, large_rounds)
        missed += report_goals(small_goals, small_rounds)
        print("\nother ratios (no goal; within each round, range over the rounds):")
        report_ratios(LARGE_FLOOR, large_rounds)
        report_ratios(SMALL_FLOOR, small_rounds)

        # Runs at the real clock: each draws its own line.
        def peaks_of(command):
            return [peak_kib(command, large) for _ in range(PEAK_RUNS)]

        peaks = [("true", peaks_of(["true"])),
                 ("%d lines" % args.lines, peaks_of([str(program)]))]
        larger = large / "larger"
        with open(larger, "wb") as out:
            for _ in range(10):
                with open(quotes, "rb") as part:
                    shutil.copyfileobj(part, out, 1 << 20)
        os.replace(larger, quotes)
        peaks.append(("%d lines" % (10 * args.lines), peaks_of([str(program)])))
        print("\npeak resident memory (GNU time, %d runs each, range):" % PEAK_RUNS)
        for what, kibs in peaks:
            print("  %-16s %s MiB" % (what, spread([kib / 1024 for kib in kibs])))
        for what, kibs in peaks[1:]:
            verdict = "met" if max(kibs) <= PEAK_GOAL_KIB else "MISSED"
            if verdict != "met":
                missed += 1
            print("  peak on %-16s (goal at most 2 MiB): %s, the largest %d KiB %s" % (
                what, verdict, abs(PEAK_GOAL_KIB - max(kibs)),
                "under" if max(kibs) <= PEAK_GOAL_KIB else "over"))
        if args.import_series:
            missed += import_series(program, scratch, args)
        print("\n%s" % ("every goal met" if missed == 0 else "%d goals missed" % missed))


if __name__ == "__main__":
    main()
