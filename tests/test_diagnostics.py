"""What a run tells the host it runs under, as cron or a systemd timer
sees it: one line on standard error for each failure, with the file and
what the host said, the exit status of each road out, and a good run that
writes nothing there. Standard output is checked apart, in its own tests,
against what the run wrote before any of this was told; the files against
their promise that they change only by whole replacement."""

import os
import resource
import signal
import subprocess
import time
import unittest

from harness import (give_to_nobody, ANSWERS, CRLF, DIRECTORY_PROMPT, OLD_ANSI, OLD_PLAIN, OUTPUT_DIR,
                     SAYING_PROMPT, Scratch, banner_lines, program, quotes_bytes, run,
                     settings_bytes, temporary_names)

BANNER = b"".join(line + CRLF for line in banner_lines())
TYPED = OUTPUT_DIR.encode() + CRLF + b"Freshly typed saying" + CRLF
ANSWERED = DIRECTORY_PROMPT + OUTPUT_DIR.encode() + CRLF + SAYING_PROMPT + \
    b"Freshly typed saying" + CRLF
LONG_QUOTE = bytes(33 + i % 90 for i in range(3000))
QUOTES = quotes_bytes([b"A stitch in time saves nine.", b"Well begun is half done."])

FOLLOW = b"; the setup questions follow"
NO_ANSWER = (b"tarnivello: Input past end of file (62) at 1B07:0028: standard input ended "
             b"before the answer was complete; an answer ends with CR (an LF alone is ignored)")
BREAK = b"tarnivello: Break: Ctrl-C at a setup question"


def report(message, at):
    """The failure report on standard output, as it has always been."""
    return CRLF + message + b" in line 0 of module TN       at address " + at + CRLF


def limit_file_size(size):
    def preexec():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return preexec


class Case:
    """One failure, run with no answers and with answers. first is the line
    of the failure that brings up the questions, in terms of the scratch
    directory d; again is the line that ends the run when the answers were
    given (the first failure met again by default); failed_at and message
    are the failure's report; before is what standard output holds before
    the questions."""

    def __init__(self, name, first, failed_at, message, before=BANNER, prepare=None,
                 settings=settings_bytes(), quotes=QUOTES, again=None, answered_report=None,
                 as_nobody=False, preexec=None):
        self.name = name
        self.first = first
        self.failed_at = failed_at
        self.message = message
        self.before = before
        self.prepare = prepare
        self.settings = settings
        self.quotes = quotes
        self.again = again or (lambda d: first(d))
        self.answered_report = answered_report or report(message, failed_at)
        self.as_nobody = as_nobody
        self.preexec = preexec

    def lines(self, d, answers):
        return [self.first(d) + FOLLOW, self.again(d) if answers else NO_ANSWER]

    def stdout(self, answers):
        if answers:
            return self.before + ANSWERED + self.answered_report
        return self.before + DIRECTORY_PROMPT + report(b"Input past end of file", b"1B07:0028")


def read_only_output_directory(s):
    # The questions, run as the unprivileged user, may still rewrite TN.CFG.
    give_to_nobody(s.path)
    os.chmod(s.join("TN.CFG"), 0o666)
    os.chmod(s.output(), 0o555)


CASES = [
    Case("missing quote list",
         lambda d: b"tarnivello: File not found (53) at 1A20:0098: %s/QUOTES.BBS: "
                   b"No such file or directory" % d,
         b"1A20:0098", b"File not found", quotes=None),
    Case("missing output directory",
         lambda d: b"tarnivello: Path not found (76) at 1A20:00A0: %s/NODIR/QUOTE.ANS: "
                   b"No such file or directory" % d,
         b"1A20:00A0", b"Path not found", settings=settings_bytes(directory=b"NODIR")),
    # Told of the directory, which is what to fix: the file may be written.
    Case("read-only output directory",
         lambda d: b"tarnivello: Path/File access error (75) at 1A20:00A0: "
                   b"%s/screens: Permission denied" % d,
         b"1A20:00A0", b"Path/File access error", prepare=read_only_output_directory,
         as_nobody=True),
    # The ANSI screen meets the limit at its second block; the retried write
    # finds its channel closed by the questions.
    Case("full disk",
         lambda d: b"tarnivello: Disk full (61) at 1AB5:0070: %s/screens/QUOTE.ANS: "
                   b"File too large" % d,
         b"1AB5:0070", b"Disk full", before=BANNER + CRLF, quotes=quotes_bytes([LONG_QUOTE]),
         preexec=limit_file_size(1000),
         again=lambda d: b"tarnivello: Bad file name or number (52) at 1AB5:0070: "
                         b"channel 2 is not open",
         answered_report=report(b"Bad file name or number", b"1AB5:0070")),
    Case("colour too large in TN.CFG",
         lambda d: b"tarnivello: Overflow (6) at 1A48:0058: %s/TN.CFG: \"1E39\": "
                   b"the number is too large" % d,
         b"1A48:0058", b"Overflow",
         settings=settings_bytes(slots=(1, 10, 12, 15, 2, "1E39", 15, 12, 11)),
         again=lambda d: b"tarnivello: Bad file name or number (52) at 1A48:0058: "
                         b"channel 1 is not open",
         answered_report=report(b"Bad file name or number", b"1A48:0058")),
    Case("TN.CFG cut short",
         lambda d: b"tarnivello: Input past end of file (62) at 1A48:0070: %s/TN.CFG: "
                   b"the file ends at line 13, before the value of line 13, colour slot 9 "
                   b"(the key sign)" % d,
         b"1A48:0070", b"Input past end of file",
         settings=settings_bytes()[:-len(b"11\r\n")],
         again=lambda d: b"tarnivello: Bad file name or number (52) at 1A48:0070: "
                         b"channel 1 is not open",
         answered_report=report(b"Bad file name or number", b"1A48:0070")),
]


class FailureCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def scratch(self, settings=settings_bytes(), quotes=QUOTES):
        s = Scratch(settings, quotes)
        self.addCleanup(s.cleanup)
        return s

    def run_case(self, case, answers, old_screens=False):
        s = self.scratch(case.settings, case.quotes)
        if old_screens:
            s.write_old_screens()
        if case.prepare:
            case.prepare(s)
        before = s.read("TN.CFG")
        rc, out, err = run(s.path, ANSWERS if answers else b"", as_nobody=case.as_nobody,
                           preexec_fn=case.preexec)
        return s, before, rc, out, err

    def each_run(self, old_screens=False):
        """Every case run both ways; gives (case, answers, scratch, TN.CFG
        before the run, exit status, standard output, standard error)."""
        return [(case, answers) + self.run_case(case, answers, old_screens)
                for case in CASES for answers in (False, True)]


class UnattendedFailureTest(FailureCase):
    def test_standard_error_tells_the_first_cause_and_the_end(self):
        for case, answers, s, _, rc, _, err in self.each_run():
            with self.subTest(case.name, answers=answers):
                d = os.path.realpath(s.path).encode()
                self.assertEqual(err.split(b"\n"), case.lines(d, answers) + [b""])
                self.assertEqual(rc, 1)

    def test_standard_output_is_as_before(self):
        for case, answers, _, _, _, out, _ in self.each_run():
            with self.subTest(case.name, answers=answers):
                self.assertEqual(out, case.stdout(answers))

    def test_every_file_as_it_was_but_a_settings_file_the_answers_wrote(self):
        # Files change only by whole replacement, and no road here reaches
        # "Done!": TN.CFG is rewritten only by answers, no screen is made
        # where there was none, yesterday's screens stay byte for byte (the
        # full disk too), and no temporary file is left about. Standard
        # error tells the same, old screens or not.
        for old_screens in (False, True):
            for case, answers, s, before, _, _, err in self.each_run(old_screens):
                with self.subTest(case.name, answers=answers, old_screens=old_screens):
                    d = os.path.realpath(s.path).encode()
                    self.assertEqual(err.split(b"\n"), case.lines(d, answers) + [b""])
                    self.assertEqual(s.read("TN.CFG"), settings_bytes(
                        saying=b"Freshly typed saying") if answers else before)
                    if old_screens:
                        self.assertEqual(s.output_names(), ["QUOTE.ANS", "QUOTE.ASC"])
                        self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))
                    else:
                        self.assertEqual(s.output_names(), [])
                    self.assertEqual(temporary_names(s.path), [])
                    self.assertFalse(s.exists("NODIR"))


class BreakTest(FailureCase):
    """Ctrl-C (byte 3) at a question of a first run: no answer, and after
    the first answer."""

    # The first run's line reads as a notice: it tells what comes, not a fault.
    FIRST = (b"tarnivello: notice: %s/TN.CFG: No such file or directory; a first run: the setup "
             b"questions follow")
    INPUTS = ((b"\x03", DIRECTORY_PROMPT + b"*Break*"),
              (OUTPUT_DIR.encode() + CRLF + b"\x03",
               DIRECTORY_PROMPT + OUTPUT_DIR.encode() + CRLF + SAYING_PROMPT + b"*Break*"))

    def each_break(self, old_screens=False):
        runs = []
        for stdin, shown in self.INPUTS:
            s = self.scratch(settings=None)
            if old_screens:
                s.write_old_screens()
            runs.append((stdin, s, shown) + run(s.path, stdin))
        return runs

    def test_standard_error_and_status(self):
        for stdin, s, _, rc, _, err in self.each_break():
            with self.subTest(stdin=stdin):
                d = os.path.realpath(s.path).encode()
                self.assertEqual(err, self.FIRST % d + b"\n" + BREAK + b"\n")
                self.assertEqual(rc, 130)

    def test_standard_output_is_as_before(self):
        for stdin, _, shown, _, out, _ in self.each_break():
            with self.subTest(stdin=stdin):
                self.assertEqual(out, BANNER + shown)

    def test_a_break_makes_and_changes_no_file(self):
        # The questions of a first run write TN.CFG only once both are
        # answered; the break comes before, so there is none, and the
        # screens of an earlier configuration stay as they were.
        for stdin, s, _, _, _, _ in self.each_break(old_screens=True):
            with self.subTest(stdin=stdin):
                self.assertFalse(s.exists("TN.CFG"))
                self.assertEqual(s.output_names(), ["QUOTE.ANS", "QUOTE.ASC"])
                self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))
                self.assertEqual(temporary_names(s.path), [])


class GoodRunTest(FailureCase):
    def test_a_good_run_writes_nothing_on_standard_error(self):
        s = self.scratch()
        rc, out, err = run(s.path, b"")
        self.assertEqual((rc, err), (0, b""))
        self.assertTrue(out.endswith(b"Done!\r\n"))

    def test_a_first_run_says_in_one_line_why_it_asks(self):
        s = self.scratch(settings=None)
        rc, out, err = run(s.path, TYPED)
        d = os.path.realpath(s.path).encode()
        self.assertEqual(rc, 0)
        self.assertEqual(err, BreakTest.FIRST % d + b"\n")
        self.assertTrue(out.endswith(b"Done!\r\n"))


class LogTest(FailureCase):
    """Standard error redirected, as to a log or the journal: each line is
    written as it happens, so a run stopped half-way leaves it there."""

    def start_waiting_run(self, s):
        # Standard input stays open and empty: the questions wait.
        log = open(s.join(".log"), "wb")
        self.addCleanup(log.close)
        process = subprocess.Popen([program()], cwd=s.path, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=log)
        self.addCleanup(process.kill)
        deadline = time.monotonic() + 30
        while not s.read(".log") and time.monotonic() < deadline:
            time.sleep(0.02)
        return process

    def test_lines_are_written_at_once_and_a_signal_says_so(self):
        for signal_number, status in ((signal.SIGTERM, 143), (signal.SIGKILL, -9)):
            with self.subTest(signal=signal_number.name):
                s = self.scratch(quotes=None)
                process = self.start_waiting_run(s)
                d = os.path.realpath(s.path).encode()
                first = (b"tarnivello: File not found (53) at 1A20:0098: %s/QUOTES.BBS: "
                         b"No such file or directory" % d + FOLLOW + b"\n")
                self.assertEqual(s.read(".log"), first)
                self.assertIsNone(process.poll())
                process.send_signal(signal_number)
                self.assertEqual(process.wait(timeout=30), status)
                said = b"tarnivello: ended by signal 15 (SIGTERM)\n" if status > 0 else b""
                self.assertEqual(s.read(".log"), first + said)
                process.stdin.close()


if __name__ == "__main__":
    unittest.main()


class CheckCounts(unittest.TestCase):
    """--check's count is the number of findings, the ones past the ten
    listed of a kind too; "wraps mid-word" only where a row of 80 columns
    ends inside a word."""

    def setUp(self):
        program()  # skips without the program

    def check(self, quotes):
        s = Scratch(settings_bytes(), quotes)
        self.addCleanup(s.cleanup)
        result = subprocess.run([program(), "--check"], cwd=s.path, capture_output=True,
                                timeout=60)
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        return result.stdout.decode().split("\n")

    def test_the_count_is_the_number_of_findings(self):
        wide = b"word " * 19  # 95 columns, the 80th a blank
        for lines, more in ((35, 25), (832, 822)):
            with self.subTest(lines=lines):
                out = self.check(quotes_bytes([wide] * lines))
                listed = [line for line in out if line.startswith("QUOTES.BBS:") and
                          ": warning: 95 columns, wider than 79 columns: it runs onto the next "
                          "row" in line]
                self.assertEqual(len(listed), 10)
                self.assertIn("QUOTES.BBS: note: \u2026 and %d more lines wider than 79 columns"
                              % more, out)
                self.assertEqual(out[-2:], ["%d findings." % lines, ""])

    def test_mid_word_only_where_the_row_ends_inside_a_word(self):
        out = self.check(quotes_bytes([b"a" * 79 + b" bc", b"a" * 78 + b" bcd"]))
        self.assertEqual([line for line in out if line.startswith("QUOTES.BBS:")], [
            "QUOTES.BBS:1: warning: 82 columns, wider than 79 columns: it runs onto the next row "
            "of an 80-column screen",
            "QUOTES.BBS:2: warning: 82 columns, wider than 79 columns: it wraps mid-word on an "
            "80-column screen"])
