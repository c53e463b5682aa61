"""Many runs at once in one directory. The output directory is locked from
the opening of the screens to their commit, so whatever the interleaving,
QUOTE.ANS and QUOTE.ASC end up holding the whole screens of one run."""

import fcntl
import os
import random
import subprocess
import tempfile
import unittest

from harness import (hold_lock, ANSWERS, DIRECTORY_PROMPT, DONE, OLD_ANSI, OLD_PLAIN, Scratch, ansi_quote,
                     plain_quote, program, quotes_bytes, reports_in, run, settings_bytes)

RUNS_PER_ROUND = 30
ROUNDS = 3


def distinct_long_quotes(count, seed):
    """Lines that differ from their first bytes on and span several of
    the writer's 512-byte blocks, so a mixed file cannot pass for a whole one."""
    rng = random.Random(seed)
    quotes = []
    for number in range(count):
        body = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz ,.'") for _ in
                     range(rng.randrange(600, 2400)))
        quotes.append(b"Quote %03d: " % number + body)
    return quotes


class SimultaneousRunsTest(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def start_round(self, s):
        processes = []
        for _ in range(RUNS_PER_ROUND):
            out = tempfile.TemporaryFile()
            process = subprocess.Popen([program()], cwd=s.path, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT)
            processes.append((process, out))
        return processes

    def test_each_screen_file_holds_one_whole_screen(self):
        quotes = distinct_long_quotes(200, seed=7)
        s = Scratch(settings_bytes(), quotes_bytes(quotes))
        self.addCleanup(s.cleanup)
        for round_number in range(ROUNDS):
            with self.subTest(round=round_number):
                for process, out in self.start_round(s):
                    rc = process.wait(timeout=120)
                    out.seek(0)
                    shown = out.read()
                    out.close()
                    self.assertEqual(rc, 0, shown[-300:])
                    self.assertIn(DONE, shown)
                    self.assertEqual(reports_in(shown), [])
                ansi = ansi_quote(s.ans())
                plain = plain_quote(s.asc())
                self.assertIn(ansi, quotes)
                # Each run holds the directory's lock from opening both
                # screens to committing both, so the last writer of one is
                # the last of both.
                self.assertEqual(plain, ansi)
                os.remove(s.output("QUOTE.ANS"))
                if round_number % 2:
                    os.remove(s.output("QUOTE.ASC"))



class LockedScreenFileTest(unittest.TestCase):
    """Another run holding the output directory's lock: a run waits for it,
    up to a limit, and never replaces a screen meanwhile."""

    def setUp(self):
        program()  # skips without the program
        self.s = Scratch(settings_bytes(), quotes_bytes([b"The only quote."]))
        self.addCleanup(self.s.cleanup)
        self.s.write_old_screens()
        self.holder = hold_lock(self.s.output())
        self.addCleanup(os.close, self.holder)

    def test_a_run_waits_for_the_lock_and_then_writes(self):
        process = subprocess.Popen([program()], cwd=self.s.path, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            with self.assertRaises(subprocess.TimeoutExpired):
                process.wait(timeout=1.5)
            self.assertEqual((self.s.ans(), self.s.asc()), (OLD_ANSI, OLD_PLAIN))
        finally:
            fcntl.lockf(self.holder, fcntl.LOCK_UN)
            out, _ = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 0)
        self.assertIn(DONE, out)
        self.assertEqual(ansi_quote(self.s.ans()), b"The only quote.")
        self.assertEqual(plain_quote(self.s.asc()), b"The only quote.")

    def test_a_lock_held_too_long_gives_permission_denied(self):
        # The open gives up with a sharing violation (70); after the
        # dialogue it waits again, gives up again and reports.
        rc, out, _ = run(self.s.path, ANSWERS)
        self.assertEqual(rc, 1)
        self.assertEqual(out.count(DIRECTORY_PROMPT), 1)
        self.assertEqual(reports_in(out), [b"Permission denied"])
        self.assertIn(b"\r\nFreshly typed saying\r\n", self.s.read("TN.CFG"))
        self.assertEqual(self.s.output_names(), ["QUOTE.ANS", "QUOTE.ASC"])
        self.assertEqual((self.s.ans(), self.s.asc()), (OLD_ANSI, OLD_PLAIN))


if __name__ == "__main__":
    unittest.main()
