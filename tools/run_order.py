#!/usr/bin/python3
"""Writes cmake/run_order.ld: the code a run executes, grouped at the start
of the program's text.

The kernel maps a program's code 64 KiB around each page a run touches, so
code that a run needs, spread over the whole text, makes all of it
resident. The linker script this writes puts the sections of every
function that a run executed (found with valgrind's callgrind) into one
output section before the rest of the text, so that a run touches as few
64 KiB stretches as it can; the rest (the import, --check, the setup
dialogue, the failure roads) follows it. A name the script gives that no
longer exists matches nothing, so a stale script costs memory, never
correctness; run this again after changes to what a run calls.

The runs: the five-line list with the screens beside it and in a
directory of their own, and a list of 200,000 lines at clocks that draw a
line before the first line mark, one past it, and the last line
(libfaketime fixes the clock, not the times of files); each twice in its
own scratch directory, so that the second replaces the screens the first
made and, on the long list, counts from the line marks the first kept
(their file made to look older than the racy rule's margin).

Usage: run_order.py PROGRAM [--output cmake/run_order.ld]
PROGRAM is an unstripped build of the program (build/tarnivello).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench  # noqa: E402  (the lists, the settings, the clock's draw)

# Members of the run-time libraries that are no function sections of
# their own but run in every run: the start, the rounding mode of number
# conversion.
RUN_TIME = ["*Scrt1.o", "*crtbeginS.o", "*libm*.a:fe*round.o"]
NAME = re.compile(r"[A-Za-z0-9_.$]+")
LONGEST_NAME = 200


def executed(callgrind_output):
    """The functions the run executed, in the order callgrind first names
    them. Those of every object: callgrind does not always tell which
    object code came from, and a name of the C library's matches no
    section of the program."""
    functions, names = {}, []
    for line in Path(callgrind_output).read_text(errors="replace").splitlines():
        found = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if found:
            kind, number, name = found.groups()
            if name:
                functions[number] = name
            if kind == "fn":
                names.append(functions[number])
    # Code callgrind knows only by its address (the loader's, the C
    # library's) names no section, and its address changes with every build.
    return [name for name in names if not name.startswith("0x")]


def aliases(name):
    """A constructor or destructor that callgrind names by one of its
    aliases lives in the section of the base one (C2, D2)."""
    forms = {name}
    for kind in "CD":
        for number in "0123":
            forms.add(re.sub(r"%s[0-3](?=[IE])" % kind, kind + number, name))
    return sorted(forms)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--output",
                        default=str(Path(__file__).resolve().parent.parent / "cmake" / "run_order.ld"))
    args = parser.parse_args()
    program = Path(args.program).resolve()
    faketime = bench.faketime_library()
    if faketime is None:
        sys.exit("run_order.py needs libfaketime (Debian: faketime)")
    lines = 200_000
    runs = [(5, None, bench.SETTINGS),
            (5, None, bench.SETTINGS.replace(b"\r\n.\r\n", b"\r\nTEXT\r\n", 1))]
    for fraction in (0.2, 0.5, 0.99):
        clock, _ = bench.clock_near(fraction, lines)
        runs.append((lines, clock, bench.SETTINGS))

    names = []
    with tempfile.TemporaryDirectory(prefix="tn-order") as scratch:
        for index, (count, clock, settings) in enumerate(runs):
            directory = Path(scratch) / str(index)
            directory.mkdir()
            (directory / "TEXT").mkdir()
            (directory / "TN.CFG").write_bytes(settings)
            bench.write_quote_list(directory / "QUOTES.BBS", count, 1991)
            for again in range(2):
                out = directory / ("callgrind.%d" % again)
                command = ["valgrind", "-q", "--tool=callgrind", "--demangle=no",
                           "--callgrind-out-file=%s" % out, str(program)]
                if clock:
                    command = ["env", "LD_PRELOAD=" + faketime, "TZ=UTC", "NO_FAKE_STAT=1",
                               "FAKETIME=" + bench.DAY + bench.clock_text(clock)] + command
                for kept in (directory / ".tarnivello.marks", directory / "TEXT" / ".tarnivello.marks"):
                    if again and kept.exists():
                        later = time.time() + 10
                        os.utime(kept, (later, later))
                subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, check=True)
                found = executed(out)
                if len(found) < 100:
                    sys.exit("%s: only %d functions executed" % (out, len(found)))
                names += found

    seen, ordered = set(), []
    for name in names:
        if not NAME.fullmatch(name):
            continue  # callgrind's own names for code without a symbol
        for form in aliases(name):
            if form not in seen:
                seen.add(form)
                ordered.append(form)
    ordered.sort()  # the same runs give the same script, whatever order callgrind tells
    with open(args.output, "w") as script:
        script.write("/* Made by tools/run_order.py: the code a run executes, grouped before\n"
                     "   the rest of the text (see there). */\n")
        script.write("SECTIONS\n{\n  .text.run :\n  {\n")
        for member in RUN_TIME:
            script.write("    %s(.text .text.*)\n" % member)
        for name in ordered:
            # Lines of source files stay short (lintian): a long name is
            # matched by its start, which may take a few more sections in.
            if len(name) > LONGEST_NAME:
                name = name[:LONGEST_NAME] + "*"
            script.write("    *(.text.%s\n      .text.*.%s)\n" % (name, name))
        script.write("  }\n}\nINSERT BEFORE .text;\n")
    print("%s: %d functions" % (args.output, len(ordered)))


if __name__ == "__main__":
    main()
