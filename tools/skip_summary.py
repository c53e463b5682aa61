#!/usr/bin/python3
"""What a test run skipped and why, one line for each reason, so that a
green run that skipped says so.

Usage: skip_summary.py BUILD_DIR...

Reads, in each build directory, the log of its last ctest run
(Testing/Temporary/LastTest.log: the end-to-end tests' `unittest -v`
lines "... skipped 'why'" and GoogleTest's "FILE:LINE: Skipped" with the
message below it) and the XML report of a GoogleTest binary run there
directly (unit_tests.xml). Prints "skipped: nothing" when nothing was
skipped, and says so of a build directory that holds no record.
"""

import ast
import re
import sys
import xml.etree.ElementTree as ElementTree
from collections import OrderedDict
from pathlib import Path

CTEST_LOG = Path("Testing") / "Temporary" / "LastTest.log"
GTEST_XML = "unit_tests.xml"
UNIT = "unit"  # the group of every GoogleTest test

TESTING = re.compile(r"^\d+/\d+ Testing: (?P<name>\S+)$")
UNITTEST_SKIP = re.compile(r" \.\.\. skipped (?P<reason>'.*'|\".*\")$")
TEST_NAME = re.compile(r"\(\S+\)$")  # unittest's "test_name (module.Class.test_name)"
GTEST_SKIP = re.compile(r"^(?P<location>\S+:\d+): Skipped$")
GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (?P<name>[\w/.]+)(?: \(\d+ ms\))?$")


def group_of(ctest_name):
    """The end-to-end module a ctest test runs (e2e_test_run: test_run), or
    the unit tests."""
    return ctest_name[len("e2e_"):] if ctest_name.startswith("e2e_") else UNIT


def ctest_skips(log):
    """(group, reason, key) for each skip in a ctest log; key tells one
    test from another."""
    found = []
    name = ""
    lines = log.splitlines()
    for at, line in enumerate(lines):
        testing = TESTING.match(line)
        if testing:
            name = testing.group("name")
            continue
        unittest_skip = UNITTEST_SKIP.search(line)
        if unittest_skip:
            reason = ast.literal_eval(unittest_skip.group("reason"))
            test = line[:unittest_skip.start()]
            if not TEST_NAME.search(test) and at > 0:
                test = lines[at - 1] + " " + test  # a docstring's line below the name
            found.append((group_of(name), reason, (name, test)))
            continue
        gtest_skip = GTEST_SKIP.match(line)
        if gtest_skip:
            message = []
            test = None
            for following in lines[at + 1:]:
                if following.startswith("[") or GTEST_SKIP.match(following):
                    skipped = GTEST_SKIPPED.match(following)
                    test = skipped.group("name") if skipped else None
                    break
                message.append(following)
            reason = "\n".join(message).strip() or "no reason given"
            # A whole-binary run names no test: it counts once for its place.
            found.append((UNIT, reason, test or gtest_skip.group("location")))
    return found


def gtest_xml_skips(text):
    found = []
    for case in ElementTree.fromstring(text).iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None:
            continue
        message = skipped.get("message", "").split("\n", 1)
        reason = message[1].strip() if len(message) > 1 else ""
        found.append((UNIT, reason or "no reason given",
                      "%s.%s" % (case.get("classname"), case.get("name"))))
    return found


def read_build(directory):
    """The skips of a build directory's last runs, or None without a record."""
    found = []
    seen = False
    log = directory / CTEST_LOG
    if log.exists():
        seen = True
        found += ctest_skips(log.read_text(errors="replace"))
    report = directory / GTEST_XML
    if report.exists():
        seen = True
        found += gtest_xml_skips(report.read_text(errors="replace"))
    if not seen:
        return None
    # A skip that a whole-binary run tells by its place only is the same as
    # the named one of the same reason.
    named = {reason for group, reason, key in found if group == UNIT and ":" not in key}
    return [(group, reason, key) for group, reason, key in found
            if not (group == UNIT and ":" in key and reason in named)]


def counted(groups):
    """'15 tests of test_terminal, 1 test of test_signals', or '1 unit test'."""
    parts = []
    for group, count in groups.items():
        noun = "test" if count == 1 else "tests"
        parts.append("%d unit %s" % (count, noun) if group == UNIT
                     else "%d %s of %s" % (count, noun, group))
    return ", ".join(parts)


def summary(builds):
    """The lines for builds, a list of (name, skips or None)."""
    lines = []
    reasons = OrderedDict()  # reason: {build: {group: set of keys}}
    for name, skips in builds:
        if skips is None:
            lines.append("skipped: not known for %s (no record of its tests there)" % name)
            continue
        for group, reason, key in skips:
            one_line = " ".join(reason.split())
            reasons.setdefault(one_line, OrderedDict()).setdefault(
                name, OrderedDict()).setdefault(group, set()).add(key)
    read = [name for name, skips in builds if skips is not None]
    for reason, by_build in reasons.items():
        # A test skipped in several builds counts once.
        groups = OrderedDict()
        for per_group in by_build.values():
            for group, keys in per_group.items():
                groups.setdefault(group, set()).update(keys)
        where = "" if len(by_build) == len(read) else " in " + ", ".join(by_build)
        lines.append("skipped%s: %s (%s)" % (
            where, counted({group: len(keys) for group, keys in groups.items()}), reason))
    if not reasons and read:
        lines.append("skipped: nothing" + ("" if len(read) == len(builds)
                                           else " in " + ", ".join(read)))
    return lines


def main(arguments):
    if not arguments:
        sys.exit(__doc__)
    builds = [(argument.rstrip("/"), read_build(Path(argument))) for argument in arguments]
    for line in summary(builds):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
