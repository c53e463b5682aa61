"""The warnings of a run, end to end: a directory or saying split off its
line of TN.CFG, every warning due in its order, the note that every cause
after a TN.CFG with LF line ends carries; and --strict, which turns each
warning into a failure that leaves both screens and TN.CFG as they were."""

import os
import re
import subprocess
import unittest

from harness import (CRLF, DEFAULT_SAYING, DEFAULT_SLOTS, GOLDEN_QUOTE, LOCK_NAME, OLD_ANSI,
                     OLD_PLAIN, OUTPUT_DIR, SOURCE_DIR, Scratch, banner_lines, golden, plain_quote,
                     program, quotes_bytes, report_pattern, settings_bytes)
from test_terminal import TerminalCase
from tmux_helpers import TIMEOUT

BANNER = b"".join(line + CRLF for line in banner_lines())
DONE_OUTPUT = BANNER + CRLF + b"Done!" + CRLF
FIVE = [b"First", b"Second", b"Third", GOLDEN_QUOTE, b"Fifth"]
ANSWERS = b"elsewhere\r\nA new saying\r\n"
EN_DASH = "\u2013".encode()
LF_MEND = b"LC_ALL=C sed -i 's/\\r*$/\\r/' TN.CFG"
# The line ends lead every cause after them: they are the deeper cause.
LF_NOTE = (b"TN.CFG's lines end in LF alone, and TN.CFG needs CR LF line ends (" + LF_MEND +
           b" mends them); so: ")
STRICT_FAILURE = b"tarnivello: Illegal function call (5) at 1A20:00B0: "


def split_saying(saying, slot_lines, whole):
    return (b'TN.CFG:4: the saying ends at a comma and reads as "%s"; colour slots 1%s9 come '
            b"from lines %s; write it as \"%s\" or tarnivello --set saying='%s'"
            % (saying, EN_DASH, slot_lines.replace(b"-", EN_DASH), whole, whole))


class WarningsCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def scratch(self, settings=settings_bytes(), quotes=quotes_bytes(FIVE)):
        s = Scratch(settings, quotes)
        self.addCleanup(s.cleanup)
        s.write_old_screens()
        return s

    def run_in(self, s, arguments, stdin=b""):
        result = subprocess.run([program()] + arguments, cwd=s.path, input=stdin,
                                capture_output=True, timeout=60, env=dict(os.environ, TZ="UTC"))
        return result.returncode, result.stdout, result.stderr


class SplitValues(WarningsCase):
    def test_a_split_directory_or_saying_warns_with_the_lines_read(self):
        screens = OUTPUT_DIR.encode()
        for what, directory, saying, shown, told in (
                ("a comma in the saying", screens, b"Hello, caller", b"Hello",
                 split_saying(b"Hello", b"4-12", b"Hello, caller")),
                # Each word after the comma is a colour of its own: a number
                # ends at a blank.
                ("numbers after the comma", screens, b"Hello, 1 2 3", b"Hello",
                 split_saying(b"Hello", b"4-10", b"Hello, 1 2 3")),
                # The saying line, read as colours, goes word by word.
                ("a comma in the directory", screens + b", b", DEFAULT_SAYING, b"b",
                 b'TN.CFG:3: the output directory ends at a comma and reads as "screens"; the '
                 b'saying comes from line 3 too and reads as "b", and colour slots 1%s9 come '
                 b"from lines 4%s5; write it as \"screens, b\" or tarnivello --set "
                 b"directory='screens, b'" % (EN_DASH, EN_DASH)),
                # As the setup questions write a comma answer: no split.
                ("a quoted comma", screens, b'"Hello, caller"', b"Hello, caller", None)):
            with self.subTest(what):
                s = self.scratch(settings_bytes(directory=directory, saying=saying))
                rc, out, err = self.run_in(s, ["--line=4"])
                self.assertEqual((rc, out), (0, DONE_OUTPUT))
                self.assertEqual(err, b"tarnivello: warning: " + told + b"\n" if told else b"")
                self.assertEqual(plain_quote(s.asc(), shown), GOLDEN_QUOTE)

    def test_every_warning_due_is_told_on_its_own_line_tn_cfgs_first(self):
        s = self.scratch(settings_bytes(saying=b"Hello, caller"), quotes=b"")
        os.symlink("/nowhere", s.output(LOCK_NAME))
        rc, out, err = self.run_in(s, [])
        self.assertEqual((rc, out), (0, DONE_OUTPUT))
        lines = err.split(b"\n")
        self.assertEqual(lines[:2], [
            b"tarnivello: warning: " + split_saying(b"Hello", b"4-12", b"Hello, caller"),
            b"tarnivello: warning: QUOTES.BBS is empty: the screens hold an empty quote"])
        self.assertTrue(lines[2].startswith(b"tarnivello: warning: %s: no lock can be had"
                                            % os.path.realpath(s.output()).encode()), err)
        self.assertEqual(lines[3:], [b""])


class LineFeedNote(WarningsCase):
    """The starter TN.CFG saved with LF line ends: its notes' commas make
    thirteen values, the directory among them a phrase of the notes."""

    def starter_with_lf(self):
        starter = (SOURCE_DIR / "share" / "TN.CFG").read_bytes()
        self.assertIn(CRLF, starter)
        return self.scratch(starter.replace(CRLF, b"\n"))

    def test_a_later_failure_ends_with_the_note(self):
        s = self.starter_with_lf()
        rc, out, err = self.run_in(s, ["--no-setup"])
        self.assertEqual(rc, 1)
        self.assertRegex(out, report_pattern(b"Path not found", b"1A20") + b"$")
        self.assertRegex(err, rb"^tarnivello: Path not found \(76\) at 1A20:00A0: " +
                         re.escape(LF_NOTE) + rb"/.*/QUOTE\.ANS: No such file or directory\n$")

    def test_the_note_comes_before_the_questions_and_not_in_their_own_failure(self):
        s = self.starter_with_lf()
        rc, out, err = self.run_in(s, [])
        self.assertEqual(rc, 1)
        first, second, rest = err.split(b"\n")
        self.assertIn(b": " + LF_NOTE + b"/", first)
        self.assertTrue(first.endswith(b"QUOTE.ANS: No such file or directory; the setup questions "
                                       b"follow"), first)
        self.assertTrue(second.startswith(b"tarnivello: Input past end of file (62)"), second)
        self.assertNotIn(b"LF alone, and TN.CFG", second)
        self.assertEqual(rest, b"")

    def test_a_warning_ends_with_the_note(self):
        s = self.starter_with_lf()
        os.mkdir(s.join("into the directory you run tarnivello in"))
        s.write("QUOTES.BBS", b"")
        rc, out, err = self.run_in(s, [])
        self.assertEqual((rc, out), (0, DONE_OUTPUT))
        self.assertEqual(err.split(b"\n"), [
            b"tarnivello: warning: " + LF_NOTE + b"TN.CFG:1: all thirteen values are read from "
                                                 b"line 1",
            b"tarnivello: warning: " + LF_NOTE + b"QUOTES.BBS is empty: the screens hold an empty "
                                                 b"quote", b""])

    def test_the_mend_it_names_mends_the_file(self):
        s = self.starter_with_lf()
        s.write("QUOTES.BBS", quotes_bytes(FIVE))
        subprocess.run(LF_MEND.decode(), shell=True, cwd=s.path, check=True)
        starter = (SOURCE_DIR / "share" / "TN.CFG").read_bytes()
        self.assertEqual(s.read("TN.CFG"), starter)


class Strict(WarningsCase):
    def assert_refused(self, s, arguments, cause, settings=None, stdin=ANSWERS):
        """A --strict run with answers waiting on standard input: status 1,
        the banner and the report, no question, the cause on standard error,
        and every file as it was, byte for byte."""
        rc, out, err = self.run_in(s, ["--strict"] + arguments, stdin)
        self.assertEqual(rc, 1)
        self.assertEqual(out, BANNER + b"\r\nIllegal function call in line 0 of module TN       "
                                       b"at address 1A20:00B0\r\n")
        self.assertTrue(err.startswith(STRICT_FAILURE + cause), err)
        self.assertEqual(s.ans(), OLD_ANSI)
        self.assertEqual(s.asc(), OLD_PLAIN)
        self.assertEqual(s.read("TN.CFG"), settings or settings_bytes())
        return err

    def test_each_warning_fails_the_run_and_keeps_the_screens(self):
        for what, settings, quotes, arguments, cause in (
                ("an empty list", None, b"", [],
                 b"QUOTES.BBS is empty: the screens hold an empty quote\n"),
                ("an LF-only list", None, quotes_bytes(FIVE, b"\n"), [],
                 b"QUOTES.BBS ends its lines in LF alone, which ends no line: the whole list is "
                 b"one quote (it needs CR LF line ends)\n"),
                ("an empty quote picked by --line", None, b"One\r\n\r\nThree\r\n", ["--line=2"],
                 b"the quote picked, line 2 of QUOTES.BBS, is empty\n"),
                ("a split saying", settings_bytes(saying=b"Hello, caller"), quotes_bytes(FIVE),
                 [], split_saying(b"Hello", b"4-12", b"Hello, caller") + b"\n")):
            with self.subTest(what):
                s = self.scratch(settings or settings_bytes(), quotes)
                err = self.assert_refused(s, arguments, cause, settings)
                self.assertEqual(err.count(b"\n"), 1)

    def test_no_lock_fails_the_run(self):
        s = self.scratch()
        os.symlink("/nowhere", s.output(LOCK_NAME))
        err = self.assert_refused(s, [], os.path.realpath(s.output()).encode() +
                                  b": no lock can be had")
        self.assertEqual(err.count(b"\n"), 1)
        self.assertTrue(os.path.islink(s.output(LOCK_NAME)))

    def test_the_first_warning_is_the_cause_and_the_rest_follow(self):
        s = self.scratch(settings_bytes(saying=b"Hello, caller"), b"")
        err = self.assert_refused(s, [], split_saying(b"Hello", b"4-12", b"Hello, caller") + b"\n",
                                  settings_bytes(saying=b"Hello, caller"))
        self.assertEqual(err.split(b"\n")[1:], [
            b"tarnivello: warning: QUOTES.BBS is empty: the screens hold an empty quote", b""])

    def test_with_show_nothing_is_shown(self):
        s = self.scratch(quotes=b"")
        for show in ("--show", "--show=plain"):
            with self.subTest(show):
                rc, out, err = self.run_in(s, ["--strict", show])
                self.assertEqual((rc, out), (1, b""))
                self.assertEqual(err, STRICT_FAILURE + b"QUOTES.BBS is empty: the screens hold "
                                                       b"an empty quote\n")

    def test_with_check_or_import_it_is_a_usage_error(self):
        s = self.scratch()
        s.write("list.txt", b"A quote\n")
        before = s.read("QUOTES.BBS")
        for arguments, why in (
                (["--strict", "--check"], b"--check writes nothing; it takes no --strict"),
                (["--check", "--str"], b"--check writes nothing; it takes no --strict"),
                (["--strict", "--import=list.txt"],
                 b"--import only writes QUOTES.BBS; it takes no --strict")):
            with self.subTest(arguments=arguments):
                rc, out, err = self.run_in(s, arguments)
                self.assertEqual((rc, out), (2, b""))
                self.assertTrue(err.startswith(b"tarnivello: " + why + b"; "), err)
                self.assertEqual(s.read("QUOTES.BBS"), before)

    def test_a_run_with_nothing_to_warn_of_is_done_as_usual(self):
        for quotes, arguments in ((quotes_bytes(FIVE), []),
                                  # An empty line that is not picked does not count.
                                  (quotes_bytes(FIVE) + CRLF, ["--line=4"]),
                                  (quotes_bytes(FIVE) + CRLF, ["--show=plain", "--line=4"])):
            with self.subTest(arguments=arguments):
                s = self.scratch(quotes=quotes)
                rc, out, err = self.run_in(s, ["--strict", "--no-setup"] + arguments)
                self.assertEqual((rc, err), (0, b""))
                if "--show=plain" in arguments:
                    self.assertEqual(out, golden("default_screen.asc"))
                    self.assertEqual(s.asc(), OLD_PLAIN)
                else:
                    self.assertEqual(out, DONE_OUTPUT)
                    self.assertIn(plain_quote(s.asc()), FIVE)


class ReadAwayOrGarbled(WarningsCase):
    """What callers would see other than the operator meant: a value of
    TN.CFG read away from its own line, a saying or a picked quote in
    UTF-8. A normal run warns and is done; --strict fails and keeps every
    file; the mend the warning names clears it."""

    CR_INSIDE_LINE_4 = (b"TN.CFG:4: colour slot 1 (the title-box frame) is read from line 4, "
                        b"not line 5: a CR inside line 4 ends the value before it there, and "
                        b"every later setting moves; LC_ALL=C sed -i '4s/\\r\\(.\\)/\\1/g' TN.CFG "
                        b"takes the CR out")

    def sed_recipe_in_a_utf8_locale(self):
        """The saying replaced by sed where the old one held a code page 437
        letter: in a UTF-8 locale .* stops at that byte, so the new line
        ends in a CR followed by the old tail."""
        s = self.scratch(settings_bytes(saying=b"Caf\x82 time"))
        subprocess.run(["sed", "-i", "4s|.*|Hello caller\r|", "TN.CFG"], cwd=s.path, check=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertIn(b"Hello caller\r\x82 time\r\n", s.read("TN.CFG"))
        return s

    def test_each_is_warned_of_and_fails_strict(self):
        slots = list(DEFAULT_SLOTS)
        slots[1] = "10 3"
        for what, settings, quotes, arguments, told in (
                ("a CR inside a line", None, quotes_bytes(FIVE), [], None),
                ("a second number on a colour line", settings_bytes(slots=slots),
                 quotes_bytes(FIVE), [],
                 b"TN.CFG:6: colour slot 3 (the author) is read from line 6, not line 7: a comma "
                 b"(or a blank after a number) ends the value before it on that line, and every "
                 b"later setting moves one place; keep one number on line 6 (tarnivello --set "
                 b"title-colour=\xe2\x80\xa6 writes it so)"),
                ("a saying in UTF-8", settings_bytes(saying="Café für Gäste".encode()),
                 quotes_bytes(FIVE), [],
                 "TN.CFG:4: the saying is UTF-8 text, not code page 437: callers see \"Caf├⌐ "
                 "f├╝r G├ñste\"; tarnivello --set saying='Café für Gäste' writes it in code "
                 "page 437".encode()),
                ("a picked quote in UTF-8", settings_bytes(),
                 quotes_bytes([b"One", "Öl für Äpfel".encode()]), ["--line=2"],
                 "the quote picked, line 2 of QUOTES.BBS, is UTF-8 text, not code page 437: "
                 "callers see \"├û" "l f├╝r ├ä" "pfel\" (tarnivello --import QUOTES.BBS converts "
                 "a UTF-8 list)".encode())):
            with self.subTest(what):
                if settings is None:
                    s = self.sed_recipe_in_a_utf8_locale()
                    told = self.CR_INSIDE_LINE_4
                else:
                    s = self.scratch(settings, quotes)
                tn_cfg = s.read("TN.CFG")
                rc, out, err = self.run_in(s, ["--no-setup", "--strict"] + arguments)
                self.assertEqual((rc, err), (1, STRICT_FAILURE + told + b"\n"))
                self.assertEqual((s.ans(), s.asc(), s.read("TN.CFG")), (OLD_ANSI, OLD_PLAIN, tn_cfg))
                rc, out, err = self.run_in(s, ["--no-setup"] + arguments)
                self.assertEqual((rc, out, err), (0, DONE_OUTPUT, b"tarnivello: warning: " + told +
                                                  b"\n"))

    def test_the_cr_mend_clears_the_warning(self):
        s = self.sed_recipe_in_a_utf8_locale()
        subprocess.run("LC_ALL=C sed -i '4s/\\r\\(.\\)/\\1/g' TN.CFG", shell=True, cwd=s.path,
                       check=True)
        self.assertEqual(s.read("TN.CFG"), settings_bytes(saying=b"Hello caller\x82 time"))
        rc, out, err = self.run_in(s, ["--no-setup", "--strict"])
        self.assertEqual((rc, out, err), (0, DONE_OUTPUT, b""))


class StrictAtATerminal(TerminalCase):
    """At a terminal too, --strict asks nothing: the report, the key wait,
    the line below the screen, and no screen made."""

    quotes = b""
    arguments = " --strict"

    def test_the_report_comes_and_no_question(self):
        self.window.wait_for_text("Hit any key to return to system", TIMEOUT)
        text = self.window.capture(joined=True)
        self.assertIn("Illegal function call in line 0 of module TN       at address "
                      "1A20:00B0", text)
        self.assertNotIn("Enter the directory", text)
        self.press_keys_until_the_end()
        self.assert_terminal_left_as_found(1)
        self.assertIn("tarnivello: Illegal function call (5) at 1A20:00B0: QUOTES.BBS is "
                      "empty", self.window.capture(joined=True))
        self.assertFalse(self.scratch.output_names())  # no screen made
