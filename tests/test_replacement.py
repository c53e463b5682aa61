"""Whole replacement seen from outside: a file the run writes goes from its
old content to a whole new one and nothing between; nothing is written
through a link at its name, planted before the run or while it runs; every
road out but "Done!" leaves the screens and TN.CFG as they were; and a
board reading the screens without a lock sees only whole screens while
runs rewrite them."""

import os
import subprocess
import stat
import sys
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import (names_in, ANSWERS, DONE, LOCK_NAME, OLD_ANSI, OLD_PLAIN, Scratch, ansi_quote,
                     plain_quote, program, quotes_bytes, reports_in, run, settings_bytes,
                     temporary_names)
from test_concurrency import distinct_long_quotes

QUOTES = [b"A stitch in time saves nine.", b"Well begun is half done."]
VICTIM = b"a file that is not the program's\r\n"
NEW_SETTINGS = settings_bytes(saying=b"Freshly typed saying")


class ReplacementCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def scratch(self, settings=settings_bytes(), quotes=quotes_bytes(QUOTES)):
        s = Scratch(settings, quotes)
        self.addCleanup(s.cleanup)
        return s

    def assert_new_screens(self, s):
        quote = ansi_quote(s.ans())
        self.assertIn(quote, QUOTES)
        self.assertEqual(plain_quote(s.asc()), quote)

    def assert_nothing_temporary(self, s):
        self.assertEqual(temporary_names(s.path), [])
        if os.path.isdir(s.output()):
            self.assertEqual(temporary_names(s.output()), [])

    def assert_regular_file(self, path):
        self.assertFalse(os.path.islink(path), path)
        self.assertEqual(os.lstat(path).st_nlink, 1, path)


class LinkTest(ReplacementCase):
    def test_links_at_the_screens_are_replaced_and_what_they_name_kept(self):
        def symbolic(s):
            os.symlink(s.join("VICTIM"), s.output("QUOTE.ANS"))
            os.symlink(os.path.join("..", "TN.CFG"), s.output("QUOTE.ASC"))

        def hard(s):
            os.link(s.join("VICTIM"), s.output("QUOTE.ANS"))
            os.link(s.join("TN.CFG"), s.output("QUOTE.ASC"))

        def dangling(s):
            os.symlink(s.join("NOTHING"), s.output("QUOTE.ANS"))
            os.symlink(s.join("NOTHING"), s.output("QUOTE.ASC"))

        for name, plant in (("symbolic", symbolic), ("hard", hard), ("dangling", dangling)):
            with self.subTest(name):
                s = self.scratch()
                s.write("VICTIM", VICTIM)
                plant(s)
                rc, out, _ = run(s.path, b"")
                self.assertEqual(rc, 0)
                self.assertIn(DONE, out)
                for screen in ("QUOTE.ANS", "QUOTE.ASC"):
                    self.assert_regular_file(s.output(screen))
                self.assert_new_screens(s)
                self.assertEqual(s.read("VICTIM"), VICTIM)
                self.assertEqual(s.read("TN.CFG"), settings_bytes())
                self.assertFalse(s.exists("NOTHING"))
                self.assert_nothing_temporary(s)

    def test_the_lock_file_is_never_a_link_nor_open_to_others(self):
        # Whatever stands at the lock's name: no link is followed (nothing
        # made where it points), no other name of a file changes its mode,
        # and a lock file of the run's own is left for the owner alone.
        def mode(path):
            return os.lstat(path).st_mode & 0o7777

        def dangling(s):
            os.symlink(s.join("NOTHING"), s.output(LOCK_NAME))

        def hard(s):
            os.link(s.join("VICTIM"), s.output(LOCK_NAME))

        def loose(s):
            s.write(os.path.join("screens", LOCK_NAME), b"")
            os.chmod(s.output(LOCK_NAME), 0o644)

        def no_target(s):
            self.assertFalse(s.exists("NOTHING"))
            self.assertTrue(os.path.islink(s.output(LOCK_NAME)))

        def other_name_kept(s):
            self.assertEqual(mode(s.join("VICTIM")), 0o644)
            self.assertEqual(s.read("VICTIM"), VICTIM)

        def owner_alone(s):
            self.assert_regular_file(s.output(LOCK_NAME))
            self.assertEqual(mode(s.output(LOCK_NAME)), 0o600)

        def fifo(s):
            os.mkfifo(s.output(LOCK_NAME))

        def still_a_fifo(s):
            self.assertTrue(stat.S_ISFIFO(os.lstat(s.output(LOCK_NAME)).st_mode))

        for name, plant, warned, check in (
                ("dangling link", dangling, b"a symbolic link stands at its name", no_target),
                ("hard link", hard, b"it has another link (2 names for one file), so it may be "
                                    b"another file's name", other_name_kept),
                ("FIFO", fifo, b"not a regular file", still_a_fifo),
                ("0644 lock", loose, None, owner_alone)):
            with self.subTest(name):
                s = self.scratch()
                s.write("VICTIM", VICTIM)
                os.chmod(s.join("VICTIM"), 0o644)
                os.chmod(s.output(), 0o755)
                plant(s)
                rc, out, err = run(s.path, b"")
                self.assertEqual(rc, 0, err)
                self.assertIn(DONE, out)
                if warned:
                    self.assertEqual(err, b"tarnivello: warning: %s: no lock can be had (%s: %s); "
                                          b"going on without one, and leftovers are not removed\n"
                                     % (os.path.realpath(s.output()).encode(), LOCK_NAME.encode(),
                                        warned))
                else:
                    self.assertNotIn(b"no lock can be had", err)
                self.assert_new_screens(s)
                check(s)

    def test_a_link_at_the_settings_file_is_replaced_by_the_dialogue(self):
        # A link to nothing cannot be opened (the dialogue runs and the run
        # goes on with its file); a link to a settings file cut short fails
        # to read (the retried read meets its closed channel).
        for name, target, report in (("dangling", None, []),
                                     ("to a cut file", settings_bytes()[:-4],
                                      [b"Bad file name or number"])):
            with self.subTest(name):
                s = self.scratch(settings=None)
                if target is not None:
                    s.write("REAL.CFG", target)
                os.symlink(s.join("REAL.CFG"), s.join("TN.CFG"))
                rc, out, _ = run(s.path, ANSWERS)
                self.assertEqual(rc, 1 if report else 0)
                self.assertEqual(reports_in(out), report)
                self.assert_regular_file(s.join("TN.CFG"))
                self.assertEqual(s.read("TN.CFG"), NEW_SETTINGS)
                if target is None:
                    self.assertFalse(s.exists("REAL.CFG"))
                else:
                    self.assertEqual(s.read("REAL.CFG"), target)
                self.assert_nothing_temporary(s)

    RACER = r"""
import os, sys
directory, victim = sys.argv[1], sys.argv[2]
names = [os.path.join(directory, n) for n in ("QUOTE.ANS", "QUOTE.ASC")]
planted = os.path.join(directory, "PLANTED")
i = 0
while True:
    name, what = names[i % 2], (i // 2) % 3
    i += 1
    try:
        if what == 0:
            os.symlink(victim, planted)
            os.rename(planted, name)
        elif what == 1:
            with open(planted, "xb") as f:
                f.write(b"plain")
            os.rename(planted, name)
        else:
            os.unlink(name)
    except OSError:
        try:
            os.unlink(planted)
        except OSError:
            pass
"""

    def test_a_link_planted_while_runs_write_is_never_written_through(self):
        # A link to another file, a plain file and nothing take turns at
        # both names, as fast as a process can swap them, while runs replace
        # the screens.
        s = self.scratch()
        s.write("VICTIM", VICTIM)
        racer = subprocess.Popen([sys.executable, "-c", self.RACER, s.output(), s.join("VICTIM")])
        try:
            for number in range(200):
                rc, out, _ = run(s.path, b"")
                self.assertEqual((rc, reports_in(out)), (0, []), "run %d" % number)
                self.assertEqual(s.read("VICTIM"), VICTIM, "run %d" % number)
        finally:
            racer.kill()
            racer.wait()
        self.assertEqual(s.read("VICTIM"), VICTIM)
        self.assert_nothing_temporary(s)


def over_long_quote(s):
    s.write("QUOTES.BBS", quotes_bytes([b"q" * 32767]))


def missing_output_directory(s):
    # The screens the settings named before stay where they are.
    s.write("TN.CFG", settings_bytes(directory=b"NODIR"))


def missing_quote_list(s):
    os.remove(s.join("QUOTES.BBS"))


def settings_cut_short(s):
    s.write("TN.CFG", settings_bytes()[:-4])


def directory_at_the_plain_screen(s):
    os.remove(s.output("QUOTE.ASC"))
    os.mkdir(s.output("QUOTE.ASC"))


class FailureRoadTest(ReplacementCase):
    """Every road out but "Done!" leaves both screens and TN.CFG byte for
    byte as they were, and no temporary name anywhere."""

    # name, preparation, standard input, the report or "*Break*" it ends
    # with, and its exit status
    ROADS = [
        ("missing output directory", missing_output_directory, b"", b"Input past end of file",
         1),
        ("missing quote list", missing_quote_list, b"", b"Input past end of file", 1),
        ("over-long quote", over_long_quote, b"", b"Input past end of file", 1),
        ("break at the first question", over_long_quote, b"\x03", b"*Break*", 130),
        ("settings cut short", settings_cut_short, b"", b"Input past end of file", 1),
        ("a directory at QUOTE.ASC", directory_at_the_plain_screen, b"",
         b"Input past end of file", 1),
    ]

    def test_every_road_keeps_every_file(self):
        for name, prepare, stdin, ending, status in self.ROADS:
            with self.subTest(name):
                s = self.scratch()
                s.write_old_screens()
                prepare(s)
                settings = s.read("TN.CFG")
                names = names_in(s.output())
                rc, out, err = run(s.path, stdin)
                self.assertEqual(rc, status)
                # The first cause, then the end of the questions.
                lines = err.split(b"\n")
                self.assertEqual((len(lines), lines[-1]), (3, b""), err)
                self.assertTrue(lines[0].endswith(b"; the setup questions follow"), err)
                self.assertNotIn(DONE, out)
                if ending == b"*Break*":
                    self.assertIn(ending, out)
                else:
                    self.assertEqual(reports_in(out), [ending])
                self.assertEqual(s.read("TN.CFG"), settings)
                self.assertEqual(names_in(s.output()), names)
                self.assertEqual(s.ans(), OLD_ANSI)
                if os.path.isfile(s.output("QUOTE.ASC")):
                    self.assertEqual(s.asc(), OLD_PLAIN)
                self.assert_nothing_temporary(s)

    def test_the_done_road_replaces_both_screens(self):
        s = self.scratch()
        s.write_old_screens()
        rc, out, _ = run(s.path, b"")
        self.assertEqual(rc, 0)
        self.assertIn(DONE, out)
        self.assert_new_screens(s)
        self.assert_nothing_temporary(s)


class UnlockedReaderTest(ReplacementCase):
    RUNS = 200
    AT_ONCE = 8

    def test_a_reader_without_a_lock_sees_only_whole_screens(self):
        quotes = distinct_long_quotes(50, seed=11)
        s = self.scratch(quotes=quotes_bytes(quotes))
        rc, out, _ = run(s.path, b"")
        self.assertEqual((rc, DONE in out), (0, True))
        stop = threading.Event()
        seen = {"reads": 0, "bad": []}

        def read_in_a_loop():
            while not stop.is_set():
                for name, whole in (("QUOTE.ANS", ansi_quote), ("QUOTE.ASC", plain_quote)):
                    try:
                        with open(s.output(name), "rb") as f:
                            data = f.read()
                        if whole(data) not in quotes:
                            raise AssertionError("a quote that is not in the list")
                    except (OSError, AssertionError) as problem:
                        seen["bad"].append("%s: %s" % (name, problem))
                    seen["reads"] += 1

        def one_run(_):
            return run(s.path, b"")[:2]

        reader = threading.Thread(target=read_in_a_loop)
        reader.start()
        try:
            with ThreadPoolExecutor(self.AT_ONCE) as pool:
                results = list(pool.map(one_run, range(self.RUNS)))
        finally:
            stop.set()
            reader.join()
        for rc, out in results:
            self.assertEqual((rc, reports_in(out)), (0, []))
            self.assertIn(DONE, out)
        self.assertEqual(seen["bad"][:5], [])
        self.assertGreater(seen["reads"], self.RUNS)
        self.assertEqual(plain_quote(s.asc()), ansi_quote(s.ans()))
        self.assert_nothing_temporary(s)


if __name__ == "__main__":
    unittest.main()
