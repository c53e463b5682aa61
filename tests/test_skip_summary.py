"""The summary that ends a test run: what it skipped and why, one line for
each reason, read from the ctest logs and GoogleTest reports of build
directories made here."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from harness import SOURCE_DIR

SUMMARY = SOURCE_DIR / "tools" / "skip_summary.py"

# A ctest log as LastTest.log holds it: end-to-end tests run by
# `unittest -v` (a test with a docstring shows it on a line of its own),
# a unit test that skipped, and a whole-binary run of the unit tests in
# brief mode, which tells the same skip by its place only.
CTEST_LOG = """\
Start testing: Jan 01 12:00 UTC
----------------------------------------------------------
1/5 Testing: e2e_test_terminal
1/5 Test: e2e_test_terminal
Command: "/usr/bin/python3" "-m" "unittest" "-v" "test_terminal"
Output:
----------------------------------------------------------
test_banner (test_terminal.NormalRun.test_banner) ... skipped 'tmux is not installed'
test_cut (test_terminal.SmallWindow.test_cut) ... skipped 'tmux is not installed'

----------------------------------------------------------------------
Ran 2 tests in 0.001s

OK (skipped=2)
<end of output>
Test time =   0.10 sec
----------------------------------------------------------
Test Passed.
----------------------------------------------------------
2/5 Testing: e2e_test_signals
2/5 Test: e2e_test_signals
Output:
----------------------------------------------------------
test_window (test_signals.InWindow.test_window)
A run in a window. ... skipped 'tmux is not installed'
test_pipe (test_signals.Piped.test_pipe) ... ok
test_quote (test_signals.Piped.test_quote) ... skipped "can't quote"

OK (skipped=2)
<end of output>
Test Passed.
----------------------------------------------------------
3/5 Testing: e2e_test_run
3/5 Test: e2e_test_run
Output:
----------------------------------------------------------
test_one (test_run.Run.test_one) ... ok

OK
<end of output>
Test Passed.
----------------------------------------------------------
4/5 Testing: Replacement.ABlockDeviceAtTheNameIsRefused
Output:
----------------------------------------------------------
[ RUN      ] Replacement.ABlockDeviceAtTheNameIsRefused
/src/platform/posix/replacement_test.cpp:185: Skipped
no device node can be made here (needs root)

[  SKIPPED ] Replacement.ABlockDeviceAtTheNameIsRefused (0 ms)
<end of output>
Test Skipped.
----------------------------------------------------------
5/5 Testing: unit_tests_with_signals_ignored
Output:
----------------------------------------------------------
Running main() from gtest_main.cc
/src/platform/posix/replacement_test.cpp:185: Skipped
no device node can be made here (needs root)
[==========] 283 tests from 56 test suites ran. (3961 ms total)
[  PASSED  ] 282 tests.
[  SKIPPED ] 1 test.
<end of output>
Test Passed.
End testing: Jan 01 12:01 UTC
"""

GTEST_XML = """\
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="2" name="AllTests">
  <testsuite name="Replacement" tests="2" skipped="1">
    <testcase name="ABlockDeviceAtTheNameIsRefused" status="run" result="skipped"
              classname="Replacement">
      <skipped message="%s"><![CDATA[]]></skipped>
    </testcase>
    <testcase name="Other" status="run" result="completed" classname="Replacement"/>
  </testsuite>
</testsuites>
""" % ("/src/platform/posix/replacement_test.cpp:185&#x0A;"
       "no device node can be made here (needs root)")

# A unit test's reason on two lines, in a ctest log and in an XML report.
TWO_LINE_LOG = """\
1/1 Testing: Replacement.ABlockDeviceAtTheNameIsRefused
Output:
----------------------------------------------------------
[ RUN      ] Replacement.ABlockDeviceAtTheNameIsRefused
/src/platform/posix/replacement_test.cpp:185: Skipped
no device node can be made here
(needs root)

[  SKIPPED ] Replacement.ABlockDeviceAtTheNameIsRefused (0 ms)
<end of output>
Test Skipped.
"""
TWO_LINE_XML = GTEST_XML.replace("made here (needs root)", "made here&#x0A;(needs root)")

NOTHING_SKIPPED = """\
1/1 Testing: e2e_test_run
Output:
----------------------------------------------------------
test_one (test_run.Run.test_one) ... ok
<end of output>
"""


class SkipSummary(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="tnskip"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.root)])

    def build(self, name, log=None, xml=None):
        directory = self.root / name
        (directory / "Testing" / "Temporary").mkdir(parents=True)
        if log is not None:
            (directory / "Testing" / "Temporary" / "LastTest.log").write_text(log)
        if xml is not None:
            (directory / "unit_tests.xml").write_text(xml)
        return name

    def summary(self, *builds):
        done = subprocess.run([sys.executable, str(SUMMARY)] + list(builds), cwd=self.root,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        return done.stdout.splitlines()

    def test_one_line_for_each_reason_with_what_it_skipped(self):
        cases = (
            ("one build", [("build", CTEST_LOG, None)], [
                "skipped: 2 tests of test_terminal, 1 test of test_signals (tmux is not installed)",
                "skipped: 1 test of test_signals (can't quote)",
                "skipped: 1 unit test (no device node can be made here (needs root))"]),
            ("a reason of one build of two", [("build", NOTHING_SKIPPED, None),
                                              ("build-portable", None, GTEST_XML)], [
                "skipped in build-portable: 1 unit test (no device node can be made here "
                "(needs root))"]),
            ("a reason of every build", [("build", CTEST_LOG, None),
                                         ("build-portable", None, GTEST_XML)], [
                "skipped in build: 2 tests of test_terminal, 1 test of test_signals (tmux is not "
                "installed)",
                "skipped in build: 1 test of test_signals (can't quote)",
                "skipped: 1 unit test (no device node can be made here (needs root))"]),
            ("nothing skipped", [("build", NOTHING_SKIPPED, None)], ["skipped: nothing"]),
            ("no record", [("build", NOTHING_SKIPPED, None), ("build-asan", None, None)], [
                "skipped: not known for build-asan (no record of its tests there)",
                "skipped: nothing in build"]),
            # What the builds with a record skipped is all they skipped.
            ("skips beside no record", [("build-portable", None, GTEST_XML),
                                        ("build-asan", None, None)], [
                "skipped: not known for build-asan (no record of its tests there)",
                "skipped: 1 unit test (no device node can be made here (needs root))"]),
            ("no record at all", [("build-asan", None, None)], [
                "skipped: not known for build-asan (no record of its tests there)"]),
            ("a reason on two lines", [("build", TWO_LINE_LOG, None),
                                       ("build-portable", None, TWO_LINE_XML)], [
                "skipped: 1 unit test (no device node can be made here (needs root))"]),
        )
        for what, builds, expected in cases:
            with self.subTest(what):
                self.setUp()
                names = [self.build(*build) for build in builds]
                self.assertEqual(self.summary(*names), expected)


if __name__ == "__main__":
    unittest.main()
