"""The list and the settings are read as regular files only. A FIFO, a
device or a socket at QUOTES.BBS or TN.CFG (or at the end of a link there)
is refused at its open with "Path/File access error" (75), the cause
saying what it is, without waiting on it: a FIFO nobody writes, one whose
writer stays silent, /dev/zero that never ends. --check says so too and
ends. A refused run holds no lock: a run of another board beside it, into
the same output directory, goes on at once. A sparse list or TN.CFG, NUL
bytes without end, fails on its first line at once."""

import os
import socket
import subprocess
import unittest

from harness import (OLD_ANSI, OLD_PLAIN, OUTPUT_DIR, Scratch, program, quotes_bytes,
                     settings_bytes)

QUOTES = quotes_bytes([b"A stitch in time saves nine."])
LIST_WHY = b"the list is read twice, so it must be a regular file"
SETTINGS_WHY = (b"the settings are read from a file that the setup questions replace, so it "
                b"must be a regular file")
# A run that waited on what it reads would never end: far more than any
# refusal takes, far less than the test's own time limit.
HANG = 20


def run(cwd, *options):
    process = subprocess.run([program(), *options], cwd=cwd, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=HANG)
    return process.returncode, process.stdout, process.stderr


class InputFileCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def scratch(self):
        s = Scratch(settings_bytes(), QUOTES)
        self.addCleanup(s.cleanup)
        s.write_old_screens()
        return s

    def fifo(self, s, name):
        os.remove(s.join(name))
        os.mkfifo(s.join(name))

    def silent_fifo(self, s, name):
        self.fifo(s, name)
        writer = os.open(s.join(name), os.O_RDWR)
        self.addCleanup(os.close, writer)

    def link(self, target):
        def prepare(s, name):
            os.remove(s.join(name))
            os.symlink(target, s.join(name))
        return prepare

    def socket(self, s, name):
        os.remove(s.join(name))
        bound = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(bound.close)
        bound.bind(s.join(name))

    def sources(self):
        """What may stand at a name in place of a file, and what it is."""
        return [("a FIFO nobody writes", self.fifo, b"a FIFO"),
                ("a FIFO whose writer stays silent", self.silent_fifo, b"a FIFO"),
                ("a link to /dev/zero", self.link("/dev/zero"), b"a character device"),
                ("a link to /dev/urandom", self.link("/dev/urandom"), b"a character device"),
                ("a socket", self.socket, b"a socket")]


class Refusals(InputFileCase):
    def test_a_list_or_settings_that_is_no_file_is_refused_at_its_open(self):
        files = (("QUOTES.BBS", b"1A20:0098", LIST_WHY), ("TN.CFG", b"1A20:0068", SETTINGS_WHY))
        for name, at, why in files:
            for what, prepare, kind in self.sources():
                with self.subTest(name, source=what):
                    s = self.scratch()
                    prepare(s, name)
                    rc, out, err = run(s.path, "--no-setup")
                    d = os.path.realpath(s.path).encode()
                    self.assertEqual(rc, 1)
                    self.assertEqual(err, b"tarnivello: Path/File access error (75) at %s: "
                                          b"%s/%s: %s; %s\n" % (at, d, name.encode(), kind, why))
                    self.assertTrue(out.endswith(b"\r\nPath/File access error in line 0 of module "
                                                 b"TN       at address %s\r\n" % at), out)
                    self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))
                    self.assertEqual(s.output_names(), ["QUOTE.ANS", "QUOTE.ASC"])

    def test_with_the_questions_the_retried_open_is_refused_again(self):
        s = self.scratch()
        self.silent_fifo(s, "QUOTES.BBS")
        answers = OUTPUT_DIR.encode() + b"\r\nA new saying\r\n"
        process = subprocess.run([program()], cwd=s.path, input=answers, capture_output=True,
                                 timeout=HANG)
        d = os.path.realpath(s.path).encode()
        line = (b"tarnivello: Path/File access error (75) at 1A20:0098: %s/QUOTES.BBS: a FIFO; "
                b"%s" % (d, LIST_WHY))
        self.assertEqual(process.returncode, 1)
        self.assertEqual(process.stderr.split(b"\n"),
                         [line + b"; the setup questions follow", line, b""])
        self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))

    def test_a_refused_run_leaves_the_lock_to_the_next(self):
        # Two boards write into one output directory; the first one's list
        # never ends. The second, started right after it, neither waits for
        # the lock (ten seconds, then "Permission denied") nor fails.
        shared = self.scratch()
        for what, prepare, _ in self.sources():
            with self.subTest(what):
                stuck = Scratch(settings_bytes(directory=shared.output().encode()), QUOTES)
                self.addCleanup(stuck.cleanup)
                prepare(stuck, "QUOTES.BBS")
                first = subprocess.Popen([program(), "-n"], cwd=stuck.path,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE)
                self.addCleanup(first.stderr.close)
                rc, out, err = run(shared.path, "-n")
                self.assertEqual((rc, err), (0, b""))
                self.assertTrue(out.endswith(b"Done!\r\n"), out)
                self.assertEqual(first.wait(timeout=HANG), 1)
                self.assertIn(b"(75) at 1A20:0098", first.stderr.read())


def make_sparse(path):
    """A file of 15 TiB that holds no data, only a hole, which reads as
    NUL bytes; a terabyte where the file system allows no more."""
    with open(path, "wb"):
        pass
    for size in (15 << 40, 1 << 40):
        try:
            os.truncate(path, size)
            return
        except OSError:
            continue
    raise unittest.SkipTest("the file system holds no sparse file of a terabyte")


class SparseFiles(InputFileCase):
    """A sparse list or TN.CFG (NUL bytes without end) is one over-long
    line: NULs are dropped from what is read but count toward the 32766
    bytes of a line, so the run fails on its first line at once and lets
    go of the output directory's lock; --check says so and ends too."""

    FILES = (("QUOTES.BBS", b"1A6C:0028"), ("TN.CFG", b"1A48:0010"))

    def test_a_sparse_file_fails_at_once_and_frees_the_lock(self):
        for name, at in self.FILES:
            with self.subTest(name):
                shared = self.scratch()
                sparse = Scratch(settings_bytes(directory=shared.output().encode()), QUOTES)
                self.addCleanup(sparse.cleanup)
                make_sparse(sparse.join(name))
                rc, out, err = run(sparse.path, "--no-setup")
                d = os.path.realpath(sparse.path).encode()
                self.assertEqual(rc, 1)
                self.assertEqual(err, b"tarnivello: Illegal function call (5) at %s: %s/%s: line "
                                      b"1 is longer than 32766 bytes; its NUL bytes count too\n"
                                 % (at, d, name.encode()))
                self.assertEqual((shared.ans(), shared.asc()), (OLD_ANSI, OLD_PLAIN))
                # The next run into the same directory finds the lock free.
                rc, out, err = run(shared.path, "--no-setup")
                self.assertEqual((rc, err), (0, b""))
                self.assertTrue(out.endswith(b"Done!\r\n"), out)
                self.assertNotEqual((shared.ans(), shared.asc()), (OLD_ANSI, OLD_PLAIN))

    def test_check_of_a_sparse_file_ends(self):
        findings = {
            "QUOTES.BBS": (b"QUOTES.BBS holds at least 1 line: a run reads none after line 1\n",
                           b"QUOTES.BBS:1: error: longer than 32766 bytes: a run fails on it\n"),
            "TN.CFG": (b"TN.CFG:1: error: Illegal function call: ",
                       b"/TN.CFG: line 1 is longer than 32766 bytes; its NUL bytes count too "
                       b"(a run asks the setup questions)\n")}
        for name, _ in self.FILES:
            with self.subTest(name):
                s = self.scratch()
                make_sparse(s.join(name))
                rc, out, err = run(s.path, "--check")
                self.assertEqual((rc, err), (1, b""))
                for said in findings[name]:
                    self.assertIn(said, out)


class Check(InputFileCase):
    def test_check_names_what_stands_there_and_ends(self):
        files = (("QUOTES.BBS", LIST_WHY), ("TN.CFG", SETTINGS_WHY))
        for name, why in files:
            for what, prepare, kind in self.sources():
                with self.subTest(name, source=what):
                    s = self.scratch()
                    prepare(s, name)
                    rc, out, err = run(s.path, "--check")
                    d = os.path.realpath(s.path).encode()
                    self.assertEqual((rc, err), (1, b""))
                    finding = (b"cannot be read: %s/QUOTES.BBS: %s; %s" % (d, kind, why)
                               if name == "QUOTES.BBS" else
                               b"Path/File access error: %s/TN.CFG: %s; %s" % (d, kind, why))
                    self.assertIn(b"%s: error: %s (a run asks the setup questions)\n"
                                  % (name.encode(), finding), out)


if __name__ == "__main__":
    unittest.main()
