"""Whole runs under valgrind's memcheck: no invalid access, no use of
uninitialised memory and no leak on the normal road, the first run with
the setup dialogue and the road of a failure report."""

import os
import shutil
import unittest

from harness import (ANSWERS, DEFAULT_SAYING, DONE, SANITIZED, Scratch, ansi_quote, plain_quote,
                     program, quotes_bytes, reports_in, run, settings_bytes)

VALGRIND = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect", "--track-fds=no"]

QUOTES = [b"A stitch in time saves nine.", b"x" * 700, b""]


def prepare_normal(s):
    pass


def prepare_first_run(s):
    os.remove(s.join("TN.CFG"))


def prepare_missing_quote_list(s):
    os.remove(s.join("QUOTES.BBS"))


class MemcheckTest(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program
        if SANITIZED:
            self.skipTest("built with sanitizers")
        if shutil.which("valgrind") is None:
            self.skipTest("valgrind is missing")

    # name, preparation, standard input, the failure reported (none: the
    # run ends with "Done!" and the screens show the saying)
    CASES = [
        ("normal run", prepare_normal, b"", None, DEFAULT_SAYING),
        ("first run with answers", prepare_first_run, ANSWERS, None, b"Freshly typed saying"),
        ("failure report", prepare_missing_quote_list, b"", b"Input past end of file", None),
        ("second failure after the dialogue", prepare_missing_quote_list, ANSWERS,
         b"File not found", None),
    ]

    def test_whole_runs_are_clean(self):
        for name, prepare, stdin, report, saying in self.CASES:
            with self.subTest(name):
                s = Scratch(settings_bytes(), quotes_bytes(QUOTES))
                self.addCleanup(s.cleanup)
                prepare(s)
                rc, out, err = run(s.path, stdin, wrapper=VALGRIND, timeout=120)
                self.assertEqual(rc, 0 if report is None else 1, err.decode(errors="replace"))
                if report is None:
                    self.assertIn(DONE, out)
                    quote = plain_quote(s.asc(), saying)
                    self.assertIn(quote, QUOTES)
                    self.assertEqual(ansi_quote(s.ans(), saying), quote)
                else:
                    self.assertEqual(reports_in(out), [report])


if __name__ == "__main__":
    unittest.main()
