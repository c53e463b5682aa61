"""The options of a run, end to end: -C, --no-setup, --line, --at, -v,
--show, --check, --set and the combinations refused; and the mends of a run
without options (a comma answer quoted, answers refused, the warnings)
with its standard output as it was."""

import os
import re
import shlex
import shutil
import stat
import subprocess
import unittest

from harness import (SOURCE_DIR, CRLF, DEFAULT_SAYING, DIRECTORY_PROMPT, GOLDEN_QUOTE, IS_ROOT,
                     OUTPUT_DIR, SAYING_PROMPT, Scratch, ansi_quote, banner_lines, golden,
                     plain_quote, program, quotes_bytes, report_pattern, settings_bytes,
                     snapshot)

BANNER = b"".join(line + CRLF for line in banner_lines())
DONE_OUTPUT = BANNER + CRLF + b"Done!" + CRLF
# Five lines; the golden quote is line 4, the one 13:45:30.27 picks.
FIVE = [b"First", b"Second", b"Third", GOLDEN_QUOTE, b"Fifth"]
HINT = b"; try 'tarnivello --help' for more information\n"


class OptionsCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def scratch(self, settings=settings_bytes(), quotes=quotes_bytes(FIVE)):
        s = Scratch(settings, quotes)
        self.addCleanup(s.cleanup)
        return s

    def run_in(self, cwd, arguments, stdin=b""):
        result = subprocess.run([program()] + arguments, cwd=cwd, input=stdin,
                                capture_output=True, timeout=60, env=dict(os.environ, TZ="UTC"))
        return result.returncode, result.stdout, result.stderr


class DirectoryOption(OptionsCase):
    def test_runs_as_if_started_there(self):
        s = self.scratch()
        parent, name = os.path.split(s.path)
        for arguments in (["-C", s.path], ["--directory=" + s.path], ["-C" + s.path],
                          # A second -C is taken from the first.
                          ["-C", parent, "-C", name], ["--dir", parent, "-C", "./" + name]):
            with self.subTest(arguments=arguments):
                for screen in ("QUOTE.ANS", "QUOTE.ASC"):
                    if s.exists(os.path.join(OUTPUT_DIR, screen)):
                        os.unlink(s.output(screen))
                rc, out, err = self.run_in("/", arguments + ["--line=4"])
                self.assertEqual((rc, out, err), (0, DONE_OUTPUT, b""))
                self.assertEqual(s.ans(), golden("default_screen.ans"))
                self.assertEqual(s.asc(), golden("default_screen.asc"))

    def test_a_directory_that_cannot_be_entered_ends_the_run(self):
        s = self.scratch()
        rc, out, err = self.run_in(s.path, ["-C", "nowhere"])
        self.assertEqual((rc, out), (1, b""))
        self.assertEqual(err, b'tarnivello: cannot change to directory "nowhere": '
                              b"No such file or directory\n")


class NoSetup(OptionsCase):
    def test_a_failure_ends_the_run_without_the_questions(self):
        for what, settings, quotes, message, at in (
                ("missing TN.CFG", None, quotes_bytes(FIVE), b"File not found", b"1A20"),
                ("missing quote list", settings_bytes(), None, b"File not found", b"1A20")):
            with self.subTest(what):
                s = self.scratch(settings, quotes)
                before = snapshot(s.path)
                for option in ("-n", "--no-setup", "--no"):
                    rc, out, err = self.run_in(s.path, [option], stdin=b"screens\r\nHi\r\n")
                    self.assertEqual(rc, 1)
                    # The banner, then the report: no question.
                    self.assertRegex(out, b"^" + BANNER.replace(b"(", b"\\(").replace(b")", b"\\)")
                                     + report_pattern(message, at) + b"$")
                    lines = err.decode().splitlines()
                    self.assertEqual(len(lines), 1, err)
                    self.assertNotIn("setup questions", lines[0])
                    self.assertTrue(lines[0].startswith("tarnivello: %s (53)" % message.decode()))
                    self.assertEqual(snapshot(s.path), before)


class LineAndAt(OptionsCase):
    def test_line_picks_that_line(self):
        s = self.scratch()
        for line in range(1, 6):
            with self.subTest(line=line):
                rc, out, err = self.run_in(s.path, ["--line=%d" % line])
                self.assertEqual((rc, out, err), (0, DONE_OUTPUT, b""))
                self.assertEqual(plain_quote(s.asc()), FIVE[line - 1])

    def test_a_line_past_the_end_fails_without_the_questions(self):
        s = self.scratch()
        s.write_old_screens()
        before = snapshot(s.path)
        rc, out, err = self.run_in(s.path, ["--line", "6"], stdin=b"screens\r\nHi\r\n")
        self.assertEqual(rc, 1)
        self.assertNotIn(DIRECTORY_PROMPT, out)
        self.assertRegex(out, report_pattern(b"Input past end of file", b"1A6C"))
        self.assertEqual(err, b"tarnivello: Input past end of file (62) at 1A6C:0040: "
                              b"%s/QUOTES.BBS: there is no line 6: the list has 5 lines\n"
                         % os.path.realpath(s.path).encode())
        self.assertEqual(snapshot(s.path), before)

    def test_at_uses_that_time_of_day(self):
        s = self.scratch()
        # The worked readings: the first draw at each and the line of five.
        for at, line in (("13:45:30.27", 4), ("09:30:15.50", 5), ("00:00:00.00", 3)):
            with self.subTest(at=at):
                rc, out, err = self.run_in(s.path, ["--at=" + at])
                self.assertEqual((rc, out, err), (0, DONE_OUTPUT, b""))
                self.assertEqual(plain_quote(s.asc()), FIVE[line - 1])
                if line == 4:
                    self.assertEqual(s.ans(), golden("default_screen.ans"))

    def test_verbose_says_what_the_run_did(self):
        s = self.scratch()
        d = os.path.realpath(s.path).encode()
        rc, out, err = self.run_in(s.path, ["-v", "--at", "13:45:30.27"])
        self.assertEqual((rc, out), (0, DONE_OUTPUT))
        self.assertEqual(err, b"tarnivello: line 4 of 5 of QUOTES.BBS; screens written to "
                              b"%s/screens/QUOTE.ANS and %s/screens/QUOTE.ASC\n" % (d, d))


class Refused(OptionsCase):
    def test_each_refusal_names_what_and_touches_nothing(self):
        s = self.scratch()
        before = snapshot(s.path)
        for arguments, why in (
                (["--line=2", "--at=12:00:00.00"],
                 b"--line and --at pick the quote each their own way; give one"),
                (["--check", "--show"], b"--check and --show cannot be given together"),
                (["--check", "--line=1"], b"--check reads the whole list; it takes no --line"),
                (["--check", "--at=01:02:03.04"], b"--check reads the whole list; it takes no --at"),
                (["--line=0"], b'--line: "0" is not a line number (1 or more)'),
                (["--line=x"], b'--line: "x" is not a line number (1 or more)'),
                (["--at=1:2:3"], b'--at: "1:2:3" is not a time of day HH:MM:SS.hh'),
                (["--show=all"], b'--show: "all" is not "plain" (or nothing, for the ANSI screen)'),
                (["--ver"], b'option "--ver" is ambiguous (--verbose, --version)'),
                (["-q"], b'unknown option "-q"'),
                (["--check=1"], b'option "--check" takes no value'),
                (["-C"], b'option "-C" needs a value'),
                (["--", "-n"], b'unknown argument "-n"')):
            with self.subTest(arguments=arguments):
                rc, out, err = self.run_in(s.path, arguments)
                self.assertEqual((rc, out, err), (2, b"", b"tarnivello: " + why + HINT))
                self.assertEqual(snapshot(s.path), before)


class Show(OptionsCase):
    def test_shows_the_screen_a_run_would_make_and_writes_nothing(self):
        s = self.scratch()
        before = snapshot(s.path)
        for arguments, screen in ((["--show"], "default_screen.ans"),
                                  (["--show=plain"], "default_screen.asc"),
                                  (["--sh=plain", "-n"], "default_screen.asc")):
            with self.subTest(arguments=arguments):
                rc, out, err = self.run_in(s.path, arguments + ["--line=4"])
                self.assertEqual((rc, err), (0, b""))
                self.assertEqual(out, golden(screen))
                self.assertEqual(snapshot(s.path), before)

    def test_a_failure_gives_its_line_and_nothing_on_standard_output(self):
        s = self.scratch(quotes=None)
        rc, out, err = self.run_in(s.path, ["--show"], stdin=b"screens\r\nHi\r\n")
        self.assertEqual((rc, out), (1, b""))
        self.assertEqual(err, b"tarnivello: File not found (53) at 1A20:0098: %s/QUOTES.BBS: "
                              b"No such file or directory\n" % os.path.realpath(s.path).encode())


class Check(OptionsCase):
    def test_good_files_give_nothing_and_status_0(self):
        s = self.scratch()
        before = snapshot(s.path)
        rc, out, err = self.run_in(s.path, ["--check"])
        self.assertEqual((rc, err), (0, b""))
        self.assertTrue(out.startswith(b"TN.CFG reads as:\n"), out)
        self.assertTrue(out.endswith(b"Nothing found.\n"), out)
        self.assertEqual(snapshot(s.path), before)

    def test_findings_are_listed_as_compilers_list_them_and_give_status_1(self):
        s = self.scratch(settings_bytes(saying=b"Hello, caller"),
                         quotes_bytes([b"One", b"", b"\x1b]52;c;aGk=\x07"]))
        before = snapshot(s.path)
        rc, out, err = self.run_in(s.path, ["--check"])
        self.assertEqual((rc, err), (1, b""))
        lines = out.decode("utf-8").splitlines()
        self.assertIn('   4  the saying                                     "Hello"', lines)
        for finding in ("TN.CFG:4: warning: colour slot 1 (the title-box frame) is read from "
                        "line 4, not line 5",
                        "QUOTES.BBS:2: warning: an empty line",
                        "QUOTES.BBS:3: warning: a control byte",
                        "QUOTES.BBS:3: warning: an escape sequence"):
            with self.subTest(finding=finding):
                self.assertTrue(any(line.startswith(finding) for line in lines), out)
        self.assertEqual(snapshot(s.path), before)


class DefaultRunMends(OptionsCase):
    def test_a_comma_answer_is_quoted_and_reads_back_whole(self):
        s = self.scratch(settings=None, quotes=quotes_bytes([GOLDEN_QUOTE]))
        rc, out, err = self.run_in(s.path, [], stdin=b"screens\r\nHello, caller\r\n")
        self.assertEqual(rc, 0)
        self.assertEqual(out, BANNER + DIRECTORY_PROMPT + b"screens\r\n" + SAYING_PROMPT +
                         b"Hello, caller\r\n\r\nDone!\r\n")
        self.assertEqual(s.read("TN.CFG"), settings_bytes(saying=b'"Hello, caller"'))
        self.assertEqual(plain_quote(s.asc(), b"Hello, caller"), GOLDEN_QUOTE)
        # And the next run reads it the same.
        rc, out, err = self.run_in(s.path, [])
        self.assertEqual((rc, out, err), (0, DONE_OUTPUT, b""))
        self.assertEqual(plain_quote(s.asc(), b"Hello, caller"), GOLDEN_QUOTE)

    def test_an_answer_no_line_can_carry_ends_a_redirected_run(self):
        # Each reason a whole sentence, the last words of the line.
        for answer, why in ((b'"quoted', b"an answer cannot begin with a double quote: TN.CFG "
                                         b"would end it at the next one"),
                            (b'a "b", c', b"an answer cannot hold a comma and a double quote "
                                          b"both: TN.CFG would split it"),
                            (b"a\x1ab", b"an answer cannot hold byte 26 (Ctrl-Z): it ends the "
                                        b"data of TN.CFG")):
            with self.subTest(answer=answer):
                s = self.scratch(settings=None)
                rc, out, err = self.run_in(s.path, [], stdin=b"screens\r\n" + answer + b"\r\n")
                self.assertEqual(rc, 1)
                self.assertRegex(out, report_pattern(b"Illegal function call", b"1B07") + b"$")
                self.assertIn(b"tarnivello: Illegal function call (5) at 1B07:0038: " + why +
                              b"\n", err)
                self.assertFalse(s.exists("TN.CFG"))

    def test_what_cannot_have_been_meant_is_warned_of_with_status_0(self):
        for what, quotes, arguments, warning in (
                ("an LF-only list", b"One\nTwo\nThree\n", [],
                 b"tarnivello: warning: QUOTES.BBS ends its lines in LF alone, which ends no "
                 b"line: the whole list is one quote (it needs CR LF line ends)\n"),
                ("an empty list", b"", [],
                 b"tarnivello: warning: QUOTES.BBS is empty: the screens hold an empty quote\n"),
                ("an empty quote picked", b"One\r\n\r\n\r\n", ["--line=2"],
                 b"tarnivello: warning: the quote picked, line 2 of QUOTES.BBS, is empty\n")):
            with self.subTest(what):
                s = self.scratch(quotes=quotes)
                rc, out, err = self.run_in(s.path, arguments)
                self.assertEqual((rc, out, err), (0, DONE_OUTPUT, warning))

    def test_causes_say_what_to_fix(self):
        d = None
        for what, settings, quotes, stdin, said in (
                ("an LF-only TN.CFG", settings_bytes().replace(CRLF, b"\n"), quotes_bytes(FIVE),
                 b"", b"its lines end in LF alone, and TN.CFG needs CR LF line ends (LC_ALL=C "
                      b"sed -i 's/\\r*$/\\r/' TN.CFG mends them); so the file ends at line 1, "
                      b"before the value of line 2, the reserved number"),
                ("an over-long line", settings_bytes(),
                 quotes_bytes([b"a", b"b" * 40000]), b"",
                 b"line 2 is longer than 32766 bytes"),
                ("an over-long LF-only list", settings_bytes(),
                 quotes_bytes([b"q" * 100] * 400, b"\n"), b"",
                 b"line 1 is longer than 32766 bytes; its lines end in LF alone, and only CR "
                 b"(CR LF) ends a line"),
                ("answers without CR", None, quotes_bytes(FIVE), b"screens\nHi\n",
                 b"an answer ends with CR (an LF alone is ignored)")):
            with self.subTest(what):
                s = self.scratch(settings, quotes)
                rc, out, err = self.run_in(s.path, [], stdin=stdin)
                self.assertEqual(rc, 1)
                self.assertIn(said, err.split(b"\n")[0] if settings else err)


# Notes after line 13 whose bytes no run reads, and which --set keeps: an
# LF alone, a CR alone, code page 437 and byte 26 with bytes after it.
NOTES = b"\r\nNotes, with commas\nLF alone\rCR alone\r\n\x82t\xe9\x1aafter the end\r\n"
BOARD = 4242  # a board user without an account, as setpriv allows


class Set(OptionsCase):
    def board(self, settings=settings_bytes() + NOTES):
        return self.scratch(settings=settings)

    def test_values_go_in_every_other_byte_stays_and_the_check_finds_nothing(self):
        s = self.board()
        rc, out, err = self.run_in(s.path, [
            "--set", "saying=Caf\u00e9, f\u00fcr G\u00e4ste \u2014 \u2018welcome\u2019",
            "--set=quote-colour=light cyan", "--set", "colour-1=14", "--se", "directory=screens"])
        self.assertEqual((rc, out, err), (0, b"", b""))
        saying = b"Caf\x82, f\x81r G\x84ste - 'welcome'"
        self.assertEqual(s.read("TN.CFG"),
                         settings_bytes(saying=b'"%s"' % saying, slots=(14, 10, 12, 15, 2, 11, 15,
                                                                        12, 11)) + NOTES)
        rc, out, err = self.run_in(s.path, ["--check"])
        self.assertEqual((rc, err), (0, b""))
        self.assertTrue(out.endswith(b"Nothing found.\n"), out)
        # And callers see exactly that.
        rc, out, err = self.run_in(s.path, ["--line=4"])
        self.assertEqual((rc, out, err), (0, DONE_OUTPUT, b""))
        self.assertEqual(plain_quote(s.asc(), saying), GOLDEN_QUOTE)
        self.assertEqual(ansi_quote(s.ans(), saying), GOLDEN_QUOTE)
        self.assertIn(b"\x1b[0;1;36m" + GOLDEN_QUOTE, s.ans())  # light cyan
        self.assertIn(b"\x1b[0;1;33m\x1b[21C", s.ans())  # a yellow frame

    def test_verbose_says_what_went_where(self):
        s = self.board()
        rc, out, err = self.run_in("/", ["-C", s.path, "-v", "--set", "title-colour=9",
                                         "--set", "key-colour=0"])
        self.assertEqual((rc, out), (0, b""))
        self.assertEqual(err, b"tarnivello: colour slot 2 (the title) and colour slot 9 (the key "
                              b"sign) written to %s/TN.CFG\n" % os.path.realpath(s.path).encode())

    def test_a_missing_file_is_made_as_the_first_run_makes_it(self):
        s = self.scratch(settings=None)
        rc, out, err = self.run_in(s.path, ["--set", "saying=Hi", "--set", "directory=screens"])
        self.assertEqual((rc, out, err), (0, b"", b""))
        self.assertEqual(s.read("TN.CFG"), settings_bytes(saying=b"Hi"))
        rc, out, err = self.run_in(s.path, ["--line=1"])
        self.assertEqual((rc, err), (0, b""))

    def test_refusals_keep_the_file_and_say_why(self):
        # %CURRENT% stands for the scratch directory of the subtest.
        names = (b"; the names are directory, saying, frame-colour, title-colour, author-colour, "
                 b"rule-colour, saying-colour, quote-colour, unused-colour, press-colour, "
                 b"key-colour (or colour-1 to colour-9)")
        kept = b"; TN.CFG is kept as it was\n"
        for what, settings, arguments, status, said in (
                ("no code page 437 form", None, ["--set", "saying=5 \u2603"], 1,
                 b"the saying: U+2603 (\xe2\x98\x83) has no code page 437 form (character 3)"
                 + kept),
                ("a comma and a double quote", None, ["--set", 'saying=a "b", c'], 1,
                 b"the saying cannot hold a comma and a double quote both: TN.CFG would split it"
                 + kept),
                ("byte 26", None, ["--set", "saying=a\x1ab"], 1,
                 b"the saying cannot hold byte 26 (Ctrl-Z): it ends the data of TN.CFG" + kept),
                ("a missing directory", None, ["--set", "directory=nowhere"], 1,
                 b'the output directory "nowhere" (%CURRENT%/nowhere) is missing: make it first'
                 + kept),
                ("a file for a directory", None, ["--set", "directory=QUOTES.BBS"], 1,
                 b"is not a directory" + kept),
                ("a missing TN.CFG without a directory", False, ["--set", "saying=Hi"], 1,
                 b"TN.CFG is missing, and a new one needs the output directory: give "
                 b"--set directory=DIR as well" + kept),
                ("LF line ends", settings_bytes().replace(CRLF, b"\n"), ["--set", "saying=Hi"], 1,
                 b"TN.CFG's lines end in LF alone, so a run reads it as one line; give them CR "
                 b"LF ends first: LC_ALL=C sed -i 's/\\r*$/\\r/' TN.CFG" + kept),
                ("an unknown name", None, ["--set", "colour=1"], 2,
                 b'--set: unknown name "colour"' + names + HINT),
                ("no value", None, ["--set", "saying"], 2,
                 b'--set: "saying" is not NAME=VALUE' + names + HINT),
                ("no colour", None, ["--set", "rule-colour=purple"], 2,
                 b'--set rule-colour: "purple" is not a colour: 0 to 15, or one of blue'),
                ("with --check", None, ["--set", "saying=x", "--check"], 2,
                 b"--set only writes TN.CFG; it takes no --check" + HINT),
                ("with --strict", None, ["--strict", "--set", "saying=x"], 2,
                 b"--set only writes TN.CFG; it takes no --strict" + HINT)):
            with self.subTest(what):
                s = self.scratch(settings=None) if settings is False else \
                    self.board(settings or settings_bytes() + NOTES)
                before = snapshot(s.path)
                rc, out, err = self.run_in(s.path, arguments)
                self.assertEqual((rc, out), (status, b""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(said.replace(b"%CURRENT%", os.path.realpath(s.path).encode()), err)
                self.assertEqual(snapshot(s.path), before)

    def test_the_files_owner_and_mode_are_kept(self):
        s = self.board()
        os.chmod(s.join("TN.CFG"), 0o640)
        if IS_ROOT:
            os.chown(s.join("TN.CFG"), 0, 12)
        before = os.stat(s.join("TN.CFG"))
        rc, _, err = self.run_in(s.path, ["--set", "saying=New"])
        self.assertEqual((rc, err), (0, b""))
        after = os.stat(s.join("TN.CFG"))
        self.assertNotEqual(before.st_ino, after.st_ino)  # replaced whole
        self.assertEqual((after.st_uid, after.st_gid, stat.S_IMODE(after.st_mode)),
                         (before.st_uid, before.st_gid, 0o640))
        self.assertEqual(s.read("TN.CFG"), settings_bytes(saying=b"New") + NOTES)


@unittest.skipUnless(IS_ROOT, "needs root, to act as another user")
@unittest.skipUnless(shutil.which("setpriv"), "setpriv is missing")
class SetAsTheBoardsUser(OptionsCase):
    """Root in the board user's directory sets as that user."""

    def board(self):
        s = self.scratch(settings=settings_bytes() + NOTES)
        for path in (s.path, s.join("TN.CFG"), s.output()):
            os.chown(path, BOARD, BOARD)
        os.chmod(s.join("TN.CFG"), 0o600)
        return s

    def test_the_file_stays_the_boards_users(self):
        s = self.board()
        rc, out, err = self.run_in(s.path, ["--set", "saying=Hello, board"])
        self.assertEqual((rc, out, err), (0, b"", b""))
        info = os.stat(s.join("TN.CFG"))
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                         (BOARD, BOARD, 0o600))
        self.assertEqual(s.read("TN.CFG"), settings_bytes(saying=b'"Hello, board"') + NOTES)

    def test_a_directory_the_board_cannot_write_is_refused(self):
        s = self.board()
        os.mkdir(s.join("roots"), 0o755)  # root's own
        before = snapshot(s.path)
        rc, out, err = self.run_in(s.path, ["--set", "directory=roots"])
        self.assertEqual((rc, out), (1, b""))
        self.assertRegex(err, rb'^tarnivello: Illegal function call \(5\) at [0-9A-F:]+: the '
                              rb'output directory "roots" \(.*/roots\) may not be written by this '
                              rb'user.*\(acting as .*\); TN.CFG is kept as it was\n$')
        self.assertEqual(snapshot(s.path), before)


@unittest.skipUnless(shutil.which("bash"), "bash is missing")
class Completion(unittest.TestCase):
    """The bash completion the package installs offers every option of
    --help, directories for -C and plain for --show=."""

    SCRIPT = SOURCE_DIR / "completion" / "tarnivello"

    def offered(self, *words, cwd=None):
        script = "source %s; COMP_WORDS=(%s); COMP_CWORD=%d; _tarnivello; " \
                 "printf '%%s\\n' \"${COMPREPLY[@]}\"" % (
                     shlex.quote(str(self.SCRIPT)), " ".join(shlex.quote(w) for w in words),
                     len(words) - 1)
        result = subprocess.run(["bash", "--norc", "-c", script], capture_output=True,
                                text=True, timeout=60, cwd=cwd)
        self.assertEqual(result.stderr, "")
        return sorted(line for line in result.stdout.splitlines() if line)

    def test_every_option_of_help_is_offered(self):
        program()  # skips without the program
        help_text = subprocess.run([program(), "--help"], capture_output=True,
                                   text=True, timeout=60).stdout
        options = set(re.findall(r"^  (?:(-\w), |    )(--[\w-]+)", help_text, re.M))
        offered = set(self.offered("tarnivello", "-"))
        for short, long in options:
            with self.subTest(option=long):
                self.assertTrue(long in offered or long + "=" in offered, offered)
                if short:
                    self.assertIn(short, offered)

    def test_values(self):
        # Words as bash hands them: with = in COMP_WORDBREAKS (the default)
        # "--show=pl" is "--show" "=" "pl" and "--show=" is "--show" "=";
        # without it, one word. -C and --directory offer directories only,
        # a name holding blanks as one reply.
        with Scratch(make_output_directory=False) as s:
            os.mkdir(s.join("node1"))
            os.mkdir(s.join("my dir"))
            s.write("nodes.txt", b"")
            dirs = ["my dir", "node1"]
            for words, offered in ((("tarnivello", "--sh"), ["--show", "--show=plain"]),
                                   (("tarnivello", "--show", "="), ["plain"]),
                                   (("tarnivello", "--show", "=", ""), ["plain"]),
                                   (("tarnivello", "--show", "=", "pl"), ["plain"]),
                                   (("tarnivello", "--show="), ["--show=plain"]),
                                   (("tarnivello", "--show=p"), ["--show=plain"]),
                                   (("tarnivello", "--show", ""), []),
                                   (("tarnivello", "-C", ""), dirs),
                                   (("tarnivello", "-C", "no"), ["node1"]),
                                   (("tarnivello", "-C", "my"), ["my dir"]),
                                   (("tarnivello", "--directory", "m"), ["my dir"]),
                                   (("tarnivello", "--directory", "="), dirs),
                                   (("tarnivello", "--directory", "=", "no"), ["node1"]),
                                   (("tarnivello", "--directory="), ["--directory=my dir",
                                                                     "--directory=node1"]),
                                   (("tarnivello", "--directory=m"), ["--directory=my dir"]),
                                   (("tarnivello", "--line", ""), []),
                                   (("tarnivello", "--at", "="), []),
                                   (("tarnivello", "-n", ""), []),
                                   (("tarnivello", "--", "-"), []),
                                   # --set: the names, then a colour's names.
                                   (("tarnivello", "--set", "sa"), ["saying-colour=", "saying="]),
                                   (("tarnivello", "--set", "=", "ke"), ["key-colour="]),
                                   (("tarnivello", "--set=dir"), ["--set=directory="]),
                                   (("tarnivello", "--set", "colour-", ), [
                                       "colour-%d=" % n for n in range(1, 10)]),
                                   (("tarnivello", "--set", "frame-colour", "=", "light-c"),
                                    ["light-cyan"]),
                                   (("tarnivello", "--set", "colour-2=y"), ["colour-2=yellow"]),
                                   (("tarnivello", "--set", "directory", "=", "no"), ["node1"]),
                                   (("tarnivello", "--set", "saying", "=", ""), []),
                                   (("tarnivello", "--set", "saying=x", "--che"), ["--check"])):
                with self.subTest(words=words):
                    self.assertEqual(self.offered(*words, cwd=s.path), offered)

if __name__ == "__main__":
    unittest.main()
