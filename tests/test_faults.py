"""Fault injection, whole runs: full disks, refused and missing files and
directories, damaged settings files, over-long quote lines, standard
streams closed or ending early and termination signals. Every road must
end with its exit status (0 after "Done!", 1 after a failure report, 128 + n
after signal n) and the right failure report, and leave every file as it
was before the run (but TN.CFG, when the setup dialogue finished writing
it), with no temporary file about."""

import os
import random
import resource
import shlex
import shutil
import signal
import subprocess
import unittest

from harness import (give_to_nobody, names_in, ANSI_GOLDEN, ANSWERS, CRLF, DIRECTORY_PROMPT, DONE, IS_ROOT, OLD_ANSI,
                     OLD_PLAIN, OUTPUT_DIR, PLAIN_GOLDEN, Scratch, ansi_quote, golden_with_quote,
                     plain_quote, program, quotes_bytes, report_pattern, reports_in, run,
                     settings_bytes)
from tmux_helpers import TmuxWindow, tmux_available

RUN_SEGMENT, PICK_SEGMENT = b"1A20", b"1A6C"
ANSI_SEGMENT, PLAIN_SEGMENT, SETUP_SEGMENT = b"1AB5", b"1AE2", b"1B07"

PAST_END = b"Input past end of file"
BAD_CHANNEL = b"Bad file name or number"
DISK_FULL = b"Disk full"
ACCESS = b"Path/File access error"

SHORT_QUOTES = [b"A stitch in time saves nine.", b"Well begun is half done."]


def limit_file_size(size):
    def preexec():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return preexec


def close_stdin():
    os.close(0)


def close_stdin_and_stdout():
    os.close(0)
    os.close(1)


def missing_output_directory(s):
    s.write("TN.CFG", settings_bytes(directory=b"NODIR"))


def missing_quote_list(s):
    os.remove(s.join("QUOTES.BBS"))


def read_only_output_directory(s):
    # The dialogue, run as the unprivileged user, may still rewrite TN.CFG.
    give_to_nobody(s.path)
    os.chmod(s.join("TN.CFG"), 0o666)
    os.chmod(s.output(), 0o555)


def unreadable_quote_list(s):
    give_to_nobody(s.path)
    os.chmod(s.join("TN.CFG"), 0o666)
    os.chmod(s.join("QUOTES.BBS"), 0o000)


def quote_list_is_directory(s):
    os.remove(s.join("QUOTES.BBS"))
    os.mkdir(s.join("QUOTES.BBS"))


def ansi_screen(quote):
    return golden_with_quote(ANSI_GOLDEN, quote)


def plain_screen(quote):
    return golden_with_quote(PLAIN_GOLDEN, quote)



class RunTestCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def scratch(self, settings=settings_bytes(), quotes=quotes_bytes(SHORT_QUOTES), **kw):
        s = Scratch(settings, quotes, **kw)
        self.addCleanup(s.cleanup)
        return s

    def assert_reports(self, out, message, segment=None):
        """Exactly one failure report, of message, and no "Done!"."""
        self.assertEqual(reports_in(out), [message], out[-400:])
        self.assertRegex(out, report_pattern(message, segment))
        self.assertTrue(out.endswith(b"\r\n"), out[-100:])
        self.assertNotIn(DONE, out)

    def assert_dialogue_ran_out_of_input(self, rc, out):
        """The setup dialogue asked and its first answer met the end of
        standard input: report 62 from inside the dialogue."""
        self.assertEqual(rc, 1)
        self.assertIn(DIRECTORY_PROMPT, out)
        self.assert_reports(out, PAST_END, SETUP_SEGMENT)

    def assert_settings_rewritten(self, s):
        lines = s.read("TN.CFG").split(CRLF)
        self.assertEqual(lines[2:], [OUTPUT_DIR.encode(), b"Freshly typed saying", b"1", b"10",
                                     b"12", b"15", b"2", b"13", b"15", b"12", b"11", b""])

    def assert_no_output_files(self, s):
        self.assertEqual(s.output_names(), [])

    def write_old_screens(self, s):
        s.write_old_screens()

    def assert_old_screens(self, s):
        """Both screens as they were before the run, and nothing else beside them."""
        self.assertEqual(s.output_names(), ["QUOTE.ANS", "QUOTE.ASC"])
        self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))


class PersistingFailureTest(RunTestCase):
    """A failure from the settings on runs the setup dialogue. With empty
    standard input the dialogue itself fails (62) and TN.CFG stays as it
    was; with two answers it rewrites TN.CFG and the failed step, run again,
    fails again and its second failure is reported."""

    # name, preparation, run as the unprivileged user, the second failure.
    # Each fails while the quote list and the screen files are being opened,
    # before any screen file exists.
    CASES = [
        ("missing output directory", missing_output_directory, False, b"Path not found"),
        ("missing quote list", missing_quote_list, False, b"File not found"),
        ("read-only output directory", read_only_output_directory, True, ACCESS),
        ("unreadable quote list", unreadable_quote_list, True, ACCESS),
        ("quote list is a directory", quote_list_is_directory, False, ACCESS),
    ]

    def test_empty_input_ends_in_the_dialogue_and_keeps_the_settings(self):
        for name, prepare, as_nobody, _ in self.CASES:
            with self.subTest(name):
                s = self.scratch()
                prepare(s)
                settings = s.read("TN.CFG")
                rc, out, _ = run(s.path, b"", as_nobody=as_nobody)
                self.assert_dialogue_ran_out_of_input(rc, out)
                self.assertEqual(s.read("TN.CFG"), settings)
                self.assert_no_output_files(s)

    def test_answers_rewrite_the_settings_and_the_retry_fails_again(self):
        for name, prepare, as_nobody, second in self.CASES:
            with self.subTest(name):
                s = self.scratch()
                prepare(s)
                rc, out, _ = run(s.path, ANSWERS, as_nobody=as_nobody)
                self.assertEqual(rc, 1)
                self.assertEqual(out.count(DIRECTORY_PROMPT), 1, out)
                self.assert_reports(out, second, RUN_SEGMENT)
                self.assert_settings_rewritten(s)
                self.assert_no_output_files(s)


LONG_QUOTE = bytes(33 + i % 90 for i in range(3000))


class DiskFullTest(RunTestCase):
    """A file-size limit or a full file system makes a flush store fewer
    bytes than it was given: 61 "Disk full". The replacement is dropped:
    the old screens stay."""

    def test_screen_files_over_the_size_limit_at_every_step(self):
        # Every 64 bytes up to both new screens' size: a limit below either
        # fails that screen's replacement, one that takes both ends "Done!".
        ansi, plain = ansi_screen(LONG_QUOTE), plain_screen(LONG_QUOTE)
        fits = max(len(ansi), len(plain))
        for limit in range(0, fits + 64, 64):
            with self.subTest(limit=limit):
                s = self.scratch(quotes=quotes_bytes([LONG_QUOTE]))
                self.write_old_screens(s)
                settings = s.read("TN.CFG")
                rc, out, _ = run(s.path, b"", preexec_fn=limit_file_size(limit))
                self.assertEqual(rc, 0 if limit >= fits else 1)
                self.assertEqual(s.read("TN.CFG"), settings)
                if limit >= fits:
                    self.assertIn(DONE, out)
                    self.assertEqual((s.ans(), s.asc()), (ansi, plain))
                else:
                    self.assertIn(DIRECTORY_PROMPT, out)
                    self.assert_reports(out, PAST_END, SETUP_SEGMENT)
                    self.assert_old_screens(s)

    def test_screen_file_over_the_size_limit_with_answers(self):
        # The dialogue drops the screens and rewrites TN.CFG; the write run
        # again meets its lost channel.
        for limit in (1000, 1024):
            with self.subTest(limit=limit):
                s = self.scratch(quotes=quotes_bytes([LONG_QUOTE]))
                self.write_old_screens(s)
                rc, out, _ = run(s.path, ANSWERS, preexec_fn=limit_file_size(limit))
                self.assertEqual(rc, 1)
                self.assert_reports(out, BAD_CHANNEL, ANSI_SEGMENT)
                self.assert_settings_rewritten(s)
                self.assert_old_screens(s)

    def test_plain_file_on_a_full_file_system(self):
        if not IS_ROOT or shutil.which("unshare") is None:
            self.skipTest("needs root and unshare to mount a small file system")
        # Three 4 KiB pages: the old screens take two, the new ANSI screen
        # the third, and the plain screen's first block finds no room.
        quote = LONG_QUOTE[:2000]
        for stdin, report in ((b"", PAST_END), (ANSWERS, BAD_CHANNEL)):
            with self.subTest(answers=bool(stdin)):
                s = self.scratch(quotes=quotes_bytes([quote]))
                os.mkdir(s.join("OLD"))
                os.mkdir(s.join("SAVED"))
                s.write(os.path.join("OLD", "QUOTE.ANS"), OLD_ANSI)
                s.write(os.path.join("OLD", "QUOTE.ASC"), OLD_PLAIN)
                script = ('mount -t tmpfs -o size=12k,mode=0755 tmpfs %s || exit 99; cp OLD/* %s/; '
                          '"$0"; rc=$?; cp -a %s/. SAVED/; exit $rc'
                          % (OUTPUT_DIR, OUTPUT_DIR, OUTPUT_DIR))
                rc, out, err = run(s.path, stdin,
                                   wrapper=["unshare", "-m", "sh", "-c", script])
                if rc == 99:
                    self.skipTest("cannot mount tmpfs: %r" % err)
                self.assertEqual(rc, 1, err)
                self.assert_reports(out, report, SETUP_SEGMENT if not stdin
                                    else PLAIN_SEGMENT)
                # The first cause, in the host's words, on standard error.
                self.assertEqual(err.split(b"\n")[0],
                                 b"tarnivello: Disk full (61) at 1AE2:0060: %s: No space left "
                                 b"on device; the setup questions follow"
                                 % os.path.realpath(s.output("QUOTE.ASC")).encode())
                # Both old screens stay, and nothing beside them.
                self.assertEqual(names_in(s.join("SAVED")), ["QUOTE.ANS", "QUOTE.ASC"])
                with open(s.join("SAVED", "QUOTE.ANS"), "rb") as f:
                    self.assertEqual(f.read(), OLD_ANSI)
                with open(s.join("SAVED", "QUOTE.ASC"), "rb") as f:
                    self.assertEqual(f.read(), OLD_PLAIN)

    def test_settings_file_over_the_size_limit(self):
        # No settings file, or one cut short (the dialogue runs for both):
        # the one that does not fit is dropped, the old one stays.
        for old in (None, settings_bytes()[:-4]):
            for limit in (0, 10, 64):
                with self.subTest(limit=limit, old=old is not None):
                    s = self.scratch(settings=old)
                    self.write_old_screens(s)
                    rc, out, _ = run(s.path, ANSWERS, preexec_fn=limit_file_size(limit))
                    self.assertEqual(rc, 1)
                    self.assertIn(b"Freshly typed saying", out)
                    self.assert_reports(out, DISK_FULL, SETUP_SEGMENT)
                    self.assertEqual(s.read("TN.CFG") if s.exists("TN.CFG") else None, old)
                    self.assertEqual(names_in(s.path),
                                     sorted(["QUOTES.BBS", OUTPUT_DIR] +
                                            (["TN.CFG"] if old else [])))
                    self.assert_old_screens(s)


class SettingsFileTest(RunTestCase):
    def test_settings_file_that_cannot_be_read_or_written(self):
        def directory(s):
            os.remove(s.join("TN.CFG"))
            os.mkdir(s.join("TN.CFG"))

        def no_access(s):
            give_to_nobody(s.path)
            os.chmod(s.join("TN.CFG"), 0o000)

        # The dialogue asks both questions, then cannot replace TN.CFG.
        for name, prepare, failure in (("directory", directory, ACCESS),
                                       ("no access", no_access, ACCESS)):
            for stdin in (b"", ANSWERS):
                with self.subTest(name, answers=bool(stdin)):
                    s = self.scratch()
                    prepare(s)
                    rc, out, _ = run(s.path, stdin, as_nobody=True)
                    if stdin:
                        self.assertEqual(rc, 1)
                        self.assertIn(b"Freshly typed saying", out)
                        self.assert_reports(out, failure, SETUP_SEGMENT)
                    else:
                        self.assert_dialogue_ran_out_of_input(rc, out)
                    if os.path.isfile(s.join("TN.CFG")):
                        self.assertEqual(s.read("TN.CFG"), settings_bytes())
                    self.assert_no_output_files(s)

    def check_either_done_or_reported(self, s, rc, out, err, what):
        self.assertEqual(rc, 0 if DONE in out else 1, what)
        self.assertNotIn(b"ERROR", err, what)
        if DONE in out:
            self.assertEqual(err, b"", what)
            self.assertEqual(reports_in(out), [], what)
            quote = ansi_quote(s.ans())
            self.assertIn(quote, SHORT_QUOTES, what)
            self.assertEqual(plain_quote(s.asc()), quote, what)
        else:
            self.assertEqual(reports_in(out), [PAST_END], what)
            self.assertIn(DIRECTORY_PROMPT, out, what)
            self.assert_no_output_files(s)

    def test_settings_file_cut_at_every_offset(self):
        full = settings_bytes()
        completed = []
        for cut in range(len(full) + 1):
            s = self.scratch(settings=full[:cut])
            rc, out, err = run(s.path, b"")
            self.check_either_done_or_reported(s, rc, out, err, "cut at %d" % cut)
            self.assertEqual(s.read("TN.CFG"), full[:cut])
            if DONE in out:
                completed.append(cut)
            s.cleanup()
        # Only a file that still holds the last colour's first digit reads
        # as thirteen fields.
        self.assertEqual(completed, list(range(len(full) - 3, len(full) + 1)))

    def test_settings_file_of_random_bytes(self):
        alphabet = b"0123456789&H.,\" \t\r\n\x1a\x00E-+%abcOUT\xff"
        for seed in range(12):
            rng = random.Random(seed)
            size = rng.choice((1, 40, 200, 2000))
            if seed % 2:
                data = bytes(rng.randrange(256) for _ in range(size))
            else:
                data = bytes(rng.choice(alphabet) for _ in range(size))
            s = self.scratch(settings=data)
            rc, out, err = run(s.path, b"", as_nobody=True)
            self.assertEqual(rc, 0 if DONE in out else 1, "seed %d" % seed)
            self.assertNotIn(b"ERROR", err, "seed %d" % seed)
            self.assertTrue(DONE in out or reports_in(out) == [PAST_END],
                            "seed %d: %r" % (seed, out[-300:]))
            s.cleanup()


class QuoteListTest(RunTestCase):
    def test_quote_lines_at_and_over_the_longest_line(self):
        longest = bytes(32 + i % 95 for i in range(32766))
        s = self.scratch(quotes=quotes_bytes([longest]))
        rc, out, _ = run(s.path, b"")
        self.assertEqual(rc, 0)
        self.assertIn(DONE, out)
        self.assertEqual(s.ans(), ansi_screen(longest))
        self.assertEqual(plain_quote(s.asc()), longest)

        # One byte more fails (5) inside the count; the dialogue closes the
        # list, so the read run again finds its channel closed. The screens
        # were opened before: they stay as they were.
        for stdin, report, segment in ((b"", PAST_END, SETUP_SEGMENT),
                                       (ANSWERS, BAD_CHANNEL, PICK_SEGMENT)):
            with self.subTest(answers=bool(stdin)):
                s = self.scratch(quotes=quotes_bytes([longest + b"!"]))
                self.write_old_screens(s)
                rc, out, _ = run(s.path, stdin)
                self.assertEqual(rc, 1)
                self.assert_reports(out, report, segment)
                self.assert_old_screens(s)

    def test_empty_quote_list_writes_both_screens_with_an_empty_quote(self):
        s = self.scratch(quotes=b"")
        rc, out, _ = run(s.path, b"")
        self.assertEqual(rc, 0)
        self.assertIn(DONE, out)
        self.assertEqual(reports_in(out), [])
        self.assertEqual(s.ans(), ansi_screen(b""))
        self.assertEqual(plain_quote(s.asc()), b"")


class StandardStreamTest(RunTestCase):
    def test_standard_input_closed_or_empty(self):
        def first_run(s):
            os.remove(s.join("TN.CFG"))

        # With the output directory missing the quote list is open while the
        # dialogue asks: its handle must never stand in for standard input.
        for name, prepare in (("first run", first_run),
                              ("missing output directory", missing_output_directory)):
            for closed in (False, True):
                with self.subTest(name, closed=closed):
                    s = self.scratch()
                    prepare(s)
                    before = s.read("TN.CFG") if s.exists("TN.CFG") else None
                    if closed:
                        rc, out, _ = run(s.path, None, preexec_fn=close_stdin)
                    else:
                        rc, out, _ = run(s.path, subprocess.DEVNULL)
                    self.assert_dialogue_ran_out_of_input(rc, out)
                    after = s.read("TN.CFG") if s.exists("TN.CFG") else None
                    self.assertEqual(after, before)
                    self.assert_no_output_files(s)

    def test_standard_input_ends_during_the_dialogue(self):
        directory = OUTPUT_DIR.encode() + CRLF
        for stdin in (directory, directory + b"No line end"):
            with self.subTest(stdin=stdin):
                s = self.scratch(settings=None)
                rc, out, _ = run(s.path, stdin)
                self.assertEqual(rc, 1)
                self.assertIn(b"Please enter the saying to say:", out)
                self.assert_reports(out, PAST_END, SETUP_SEGMENT)
                self.assertFalse(s.exists("TN.CFG"))

    def run_with_closed_stdout(self, s, stdin):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            rc, _, err = run(s.path, stdin, stdout=write_end)
        finally:
            os.close(write_end)
        return rc, err

    def test_standard_streams_closed_during_a_whole_run(self):
        # Files opened by the run must never take the place of a closed
        # standard stream: printing would land in a screen file.
        for name, preexec in (("input", close_stdin), ("input and output",
                                                        close_stdin_and_stdout)):
            with self.subTest(closed=name):
                s = self.scratch(quotes=quotes_bytes([LONG_QUOTE]))
                rc, _, err = run(s.path, None, preexec_fn=preexec)
                self.assertEqual(rc, 0, err)
                self.assertEqual(s.ans(), ansi_screen(LONG_QUOTE))
                self.assertEqual(plain_quote(s.asc()), LONG_QUOTE)
                self.assertEqual(s.read("TN.CFG"), settings_bytes())

    def test_standard_output_a_pipe_nobody_reads(self):
        s = self.scratch(quotes=quotes_bytes([LONG_QUOTE]))
        rc, err = self.run_with_closed_stdout(s, b"")
        self.assertEqual(rc, 0, err)
        self.assertEqual(s.ans(), ansi_screen(LONG_QUOTE))
        self.assertEqual(plain_quote(s.asc()), LONG_QUOTE)

        # The failure report goes nowhere, and the run still ends cleanly.
        s = self.scratch()
        os.remove(s.join("QUOTES.BBS"))
        rc, err = self.run_with_closed_stdout(s, b"")
        self.assertEqual(rc, 1, err)
        self.assertEqual(s.read("TN.CFG"), settings_bytes())


class TerminalSignalTest(RunTestCase):
    """SIGTERM and SIGHUP while the dialogue waits for a key on a real
    terminal: exit status 128 + n and the terminal as it was."""

    def setUp(self):
        super().setUp()
        if not tmux_available():
            self.skipTest("tmux is not installed")

    def first_run(self, s):
        os.remove(s.join("TN.CFG"))

    def over_long_quote(self, s):
        # The count fails (5) after both screen files were opened; each
        # still holds an old screen, which stays.
        s.write("QUOTES.BBS", quotes_bytes([b"q" * 32767]))
        for name in ("QUOTE.ANS", "QUOTE.ASC"):
            s.write(os.path.join(OUTPUT_DIR, name), b"old screen\r\n")

    def test_termination_signal_during_the_dialogue(self):
        cases = [("first run", self.first_run, None),
                 ("screen files open", self.over_long_quote, b"old screen\r\n")]
        for name, prepare, screens in cases:
            for signal_number in (signal.SIGTERM, signal.SIGHUP):
                with self.subTest(name, signal=signal_number.name):
                    s = self.scratch()
                    prepare(s)
                    settings = s.read("TN.CFG") if s.exists("TN.CFG") else None
                    self.signal_the_dialogue(s, signal_number)
                    after = s.read("TN.CFG") if s.exists("TN.CFG") else None
                    self.assertEqual(after, settings)
                    if screens is None:
                        self.assert_no_output_files(s)
                    else:
                        self.assertEqual(s.output_names(), ["QUOTE.ANS", "QUOTE.ASC"])
                        self.assertEqual((s.ans(), s.asc()), (screens, screens))

    def signal_the_dialogue(self, s, signal_number):
        # The shell notes the exit status and the terminal's modes as soon
        # as the program has ended.
        script = ("sh -c 'echo $$ > pid; exec \"$0\"' %s; echo \"rc=$?\" > rc; "
                  "stty -a > stty; echo ok > stty.done" % shlex.quote(program()))
        window = TmuxWindow("sh -c %s" % shlex.quote(script), s.path)
        self.addCleanup(window.close)
        window.wait_for(lambda: s.exists("pid") and "Enter the directory" in window.capture(),
                        what="the dialogue's prompt")
        os.kill(int(s.read("pid")), signal_number)
        window.wait_for(lambda: s.exists("stty.done"), what="the program's end")
        self.assertEqual(s.read("rc").strip(), b"rc=%d" % (128 + signal_number))
        modes = s.read("stty")
        self.assertRegex(modes, rb"(?<![-\w])icanon\b")
        self.assertRegex(modes, rb"(?<![-\w])echo\b")


if __name__ == "__main__":
    unittest.main()
