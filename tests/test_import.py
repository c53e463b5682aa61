"""--import, end to end: a UTF-8 list or a fortune file becomes QUOTES.BBS,
which a run then shows as written and --check passes; the list is
replaced whole, as the user the run acts as, and kept on every road out
but success; the combinations refused; a real fortune file."""
import os
import pathlib
import re
import shlex
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

try:
    import pyte
except ImportError:
    pyte = None

from harness import (SOURCE_DIR, CRLF, DONE, IS_ROOT, OUTPUT_DIR, Scratch, ansi_quote, plain_quote,
                     program, quotes_bytes, settings_bytes, snapshot)

OLD_LIST = quotes_bytes([b"Yesterday's only quote."])
FORTUNES = "/usr/share/games/fortunes"
BOARD = 4242  # a board user without an account, as setpriv allows
# --check's findings about line ends and UTF-8, which an imported list never has.
LINE_END_OR_UTF8 = re.compile(rb"^QUOTES\.BBS:.*(LF alone|UTF-8|byte-order)", re.M)
# A row break inside a quote, as a caller's terminal shows it.
ROW = b"\n\r"
NO_FORM = b"for a character without a code page 437 form"
# A line end of the list: a CR right after an LF ends no line.
LINE_END = re.compile(rb"(?<!\n)\r\n")


def summary(count, source, left=b""):
    return b"QUOTES.BBS: %d quote%s from %s%s\n" % (count, b"" if count == 1 else b"s",
                                                    source, left)


class ImportCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def scratch(self, settings=settings_bytes(), quotes=OLD_LIST):
        s = Scratch(settings, quotes)
        self.addCleanup(s.cleanup)
        return s

    def run_in(self, cwd, arguments, stdin=b"", prefix=()):
        result = subprocess.run(list(prefix) + [program()] + arguments, cwd=cwd, input=stdin,
                                capture_output=True, timeout=60, env=dict(os.environ, TZ="UTC"))
        return result.returncode, result.stdout, result.stderr

    def assert_shown(self, s, quotes):
        """Each line of the list, picked by a run, is on both screens as written."""
        for number, quote in enumerate(quotes, 1):
            rc, out, err = self.run_in(s.path, ["-n", "--line=%d" % number])
            self.assertEqual((rc, err), (0, b""), out)
            self.assertEqual(ansi_quote(s.ans()), quote)
            self.assertEqual(plain_quote(s.asc()), quote)

    def assert_checks_clean(self, s):
        _, out, _ = self.run_in(s.path, ["--check"])
        self.assertIsNone(LINE_END_OR_UTF8.search(out), out)


class ImportThenRun(ImportCase):
    CASES = [
        ("a Linux editor's list: LF ends, a byte-order mark, blank lines",
         "\ufeffCaf\u00e9 \u201cna\u00efve\u201d \u2013 \u00bd\n\n  Well begun is half done.  \n"
         "\t\n\u00ab\u00dcber\u00bb\u2026 \u2018so\u2019\u00a0it goes\n",
         [], [b'Caf\x82 "na\x8bve" - \xab', b"Well begun is half done.",
              b"\xae\x9aber\xaf... 'so' it goes"]),
        ("CR LF ends and mixed",
         "One\r\nTwo  blanks kept\nThree\r\n", [], [b"One", b"Two  blanks kept", b"Three"]),
        ("fortune's form, found by its % lines, its rows kept",
         "A banker is a fellow\nwho lends you his umbrella.\n\t\t-- Mark Twain\n%\n"
         "Short one.\n%  \n", [],
         [b"A banker is a fellow" + ROW + b"who lends you his umbrella." + ROW + b" " * 16
          + b"-- Mark Twain", b"Short one."]),
        ("fortune's form, asked for",
         "Two lines\nmake two rows.\n", ["--import-form=fortune"],
         [b"Two lines" + ROW + b"make two rows."]),
        ("fortune's form, its rows joined into one line as before",
         "A banker is a fellow\nwho lends you his umbrella.\n\t\t-- Mark Twain\n%\n", 
         ["--import-rows=join"],
         [b"A banker is a fellow who lends you his umbrella. -- Mark Twain"]),
        ("one quote a line, asked for: % is a quote",
         "Fifty\n%\n", ["--import-form", "lines"], [b"Fifty", b"%"]),
    ]

    def test_the_screens_hold_the_converted_quotes(self):
        for what, source, options, quotes in self.CASES:
            with self.subTest(what):
                s = self.scratch()
                s.write("quotes.txt", source.encode())
                rc, out, err = self.run_in(s.path, ["--import", "quotes.txt"] + options)
                self.assertEqual((rc, err), (0, b""))
                self.assertEqual(out, b"QUOTES.BBS: %d quote%s from quotes.txt\n"
                                 % (len(quotes), b"" if len(quotes) == 1 else b"s"))
                self.assertEqual(s.read("QUOTES.BBS"), quotes_bytes(quotes))
                self.assert_shown(s, quotes)
                self.assert_checks_clean(s)

    def test_standard_input(self):
        s = self.scratch()
        rc, out, err = self.run_in(s.path, ["--import=-"],
                                   stdin="\u201cFrom a pipe\u201d\n\u2603 5\n".encode())
        self.assertEqual(rc, 0)
        self.assertEqual(out, summary(1, b"standard input", b"; 1 left out: 1 " + NO_FORM))
        self.assertEqual(err, "tarnivello: warning: standard input:2:1: U+2603 (\u2603) has no "
                              "code page 437 form; the quote is left out\n".encode())
        self.assert_shown(s, [b'"From a pipe"'])

    def test_nothing_else_is_read_shown_asked_or_written(self):
        # No TN.CFG, answers waiting on standard input, a -C directory with
        # the source beside the list: the summary is all, and -v says where.
        s = self.scratch(settings=None, quotes=None)
        s.write("quotes.txt", b"Only this.\n")
        before = snapshot(s.path)
        rc, out, err = self.run_in("/", ["-C", s.path, "-v", "--import", "quotes.txt"],
                                   stdin=b"screens\r\nHi\r\n")
        self.assertEqual(rc, 0)
        self.assertEqual(out, b"QUOTES.BBS: 1 quote from quotes.txt\n")
        self.assertEqual(err, b"tarnivello: 1 quote written to %s\n"
                         % os.path.join(os.path.realpath(s.path), "QUOTES.BBS").encode())
        before["QUOTES.BBS"] = b"Only this.\r\n"
        self.assertEqual(snapshot(s.path), before)


class LeftOut(ImportCase):
    def test_each_quote_left_out_is_told_where(self):
        s = self.scratch()
        s.write("list.txt", "Kept\nFor 5 \u2603\n".encode() + b"b\bdold\ncaf\xe9\n"
                + "\u00a7 21\n".encode() + b"end\x1a\n" + b"Kept\n" * 5)
        rc, out, err = self.run_in(s.path, ["--import", "list.txt"])
        self.assertEqual(rc, 0)
        self.assertEqual(out, summary(6, b"list.txt", b"; 5 left out: 1 as not text, 2 for a control "
                                      b"character, 1 " + NO_FORM + b", 1 for a character only "
                                      b"a control byte shows"))
        self.assertEqual(err.decode().splitlines(), [
            "tarnivello: warning: list.txt:2:7: U+2603 (\u2603) has no code page 437 form; "
            "the quote is left out",
            "tarnivello: warning: list.txt:3:2: U+0008 (Ctrl-H) is a control character; "
            "the quote is left out",
            "tarnivello: warning: list.txt:4:4: invalid UTF-8 (byte 0xE9); the quote is left out",
            "tarnivello: warning: list.txt:5:1: U+00A7 (\u00a7) is in code page 437 only as the "
            "picture of control byte 21; the quote is left out",
            "tarnivello: warning: list.txt:6:4: U+001A (Ctrl-Z) would end the list there; "
            "the quote is left out"])
        self.assertEqual(s.read("QUOTES.BBS"), b"Kept\r\n" * 6)

    def test_a_quote_longer_than_a_run_reads_is_left_out(self):
        s = self.scratch()
        s.write("long.txt", b"x" * 32766 + b"\n" + b"y" * 32767 + b"\n")
        rc, out, err = self.run_in(s.path, ["--import", "long.txt", "--import-rows=join"])
        self.assertEqual(rc, 0)
        self.assertEqual(out, summary(1, b"long.txt", b"; 1 left out: 1 as too long for a line"))
        self.assertIn(b"long.txt:2:1: the quote is 32767 bytes long", err)
        self.assert_shown(s, [b"x" * 32766])

    def test_no_control_code_of_a_name_reaches_the_terminal(self):
        s = self.scratch()
        name = "odd\x1b]0;title\x07.txt"
        s.write(name, "\u2603\nfine\n".encode())
        rc, out, err = self.run_in(s.path, ["--import", name])
        self.assertEqual(rc, 0)
        self.assertEqual(out, summary(1, b"odd\\x1b]0;title\\x07.txt", b"; 1 left out: 1 " + NO_FORM))
        self.assertTrue(err.startswith(b"tarnivello: warning: odd\\x1b]0;title\\x07.txt:1:1: "), err)
        self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]", out + err))


class PlainForms(ImportCase):
    """Letters, symbols and scripts code page 437 lacks are written plainly;
    --import-exact leaves those quotes out instead."""
    SOURCE = ("N\u00e3o h\u00e1 mal que sempre dure, nem bem que nunca acabe.\n"
              "Gdzie kucharek sze\u015b\u0107, tam nie ma co je\u015b\u0107.\n"
              "\u0422\u0438\u0448\u0435 \u0435\u0434\u0435\u0448\u044c \u2014 "
              "\u0434\u0430\u043b\u044c\u0448\u0435 \u0431\u0443\u0434\u0435\u0448\u044c.\n"
              "\u0427\u0422\u041e \u041d\u0410\u041f\u0418\u0421\u0410\u041d\u041e "
              "\u041f\u0415\u0420\u041e\u041c, \u0422\u041e\u0413\u041e \u041d\u0415 "
              "\u0412\u042b\u0420\u0423\u0411\u0418\u0428\u042c \u0422\u041e\u041f\u041e"
              "\u0420\u041e\u041c.\n"
              "Plain words stay as they are.\n"
              "\u201cCurly\u201d \u2013 only punctuation.\n"
              "\u65e5\u672c\u8a9e\n")
    WRITTEN = [b"Nao h\xa0 mal que sempre dure, nem bem que nunca acabe.",
               b"Gdzie kucharek szesc, tam nie ma co jesc.",
               b"Tishe edesh - dalshe budesh.",
               b"CHTO NAPISANO PEROM, TOGO NE VYRUBISH TOPOROM.",
               b"Plain words stay as they are.",
               b'"Curly" - only punctuation.']

    def test_plain_forms_are_written_and_counted(self):
        s = self.scratch()
        s.write("proverbs.txt", self.SOURCE.encode())
        rc, out, err = self.run_in(s.path, ["--import", "proverbs.txt"])
        self.assertEqual(rc, 0)
        self.assertEqual(out, summary(6, b"proverbs.txt", b" (4 with plain forms); 1 left out: 1 "
                                      + NO_FORM))
        self.assertEqual(err, "tarnivello: warning: proverbs.txt:7:1: U+65E5 (\u65e5) has no "
                              "code page 437 form; the quote is left out\n".encode())
        self.assertEqual(s.read("QUOTES.BBS"), quotes_bytes(self.WRITTEN))
        self.assert_shown(s, self.WRITTEN)
        self.assert_checks_clean(s)

    def test_exact_leaves_them_out(self):
        s = self.scratch()
        s.write("proverbs.txt", self.SOURCE.encode())
        rc, out, err = self.run_in(s.path, ["--import-exact", "--import", "proverbs.txt"])
        self.assertEqual(rc, 0)
        self.assertEqual(out, summary(2, b"proverbs.txt", b"; 5 left out: 5 " + NO_FORM))
        self.assertEqual(err.decode().splitlines(), [
            "tarnivello: warning: proverbs.txt:%s has no code page 437 form; the quote is left out"
            % where for where in ("1:2: U+00E3 (\u00e3)", "2:19: U+015B (\u015b)",
                                  "3:1: U+0422 (\u0422)", "4:1: U+0427 (\u0427)",
                                  "7:1: U+65E5 (\u65e5)")])
        self.assertEqual(s.read("QUOTES.BBS"), quotes_bytes(self.WRITTEN[4:]))

    def test_overstrike_is_the_letter_it_draws(self):
        s = self.scratch()
        s.write("man.txt", b"_\bu_\bs_\be the b\bbo\bol\bld\bd word\n%\n")
        rc, out, err = self.run_in(s.path, ["--import", "man.txt"])
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(out, summary(1, b"man.txt", b" (1 with plain forms)"))
        self.assertEqual(s.read("QUOTES.BBS"), quotes_bytes([b"use the bold word"]))


class KeptOnEveryOtherRoad(ImportCase):
    def test_no_quote_left_keeps_the_old_list(self):
        for what, source, line in (
                ("an empty file", b"", b"no quote to import;"),
                ("blank lines alone", b"\n \r\n\t\n", b"no quote to import;"),
                ("every quote left out", "\u65e5\n%\n\u2603\n".encode(),
                 b"no quote to import, 2 left out;")):
            with self.subTest(what):
                s = self.scratch()
                s.write("src.txt", source)
                before = snapshot(s.path)
                rc, out, err = self.run_in(s.path, ["--import", "src.txt"])
                self.assertEqual((rc, out), (1, b""))
                self.assertEqual(err.splitlines()[-1],
                                 b"tarnivello: src.txt: " + line + b" QUOTES.BBS is kept as it was")
                self.assertEqual(snapshot(s.path), before)

    def test_a_source_that_cannot_be_read(self):
        s = self.scratch()
        os.mkdir(s.join("folder"))
        before = snapshot(s.path)
        for source, reason in (("missing.txt", b"No such file or directory"),
                               ("folder", b"Is a directory")):
            with self.subTest(source):
                rc, out, err = self.run_in(s.path, ["--import", source])
                self.assertEqual((rc, out), (1, b""))
                self.assertEqual(err, b'tarnivello: cannot read "%s": %s\n'
                                 % (source.encode(), reason))
                self.assertEqual(snapshot(s.path), before)

    def test_a_termination_signal_while_standard_input_is_read(self):
        s = self.scratch()
        process = subprocess.Popen([program(), "--import", "-"], cwd=s.path,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(process.kill)
        process.stdin.write(b"Half a list\n")
        process.stdin.flush()
        time.sleep(0.3)
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 128 + signal.SIGTERM)
        self.assertEqual((out, err), (b"", b"tarnivello: ended by signal 15 (SIGTERM)\n"))
        self.assertEqual(s.read("QUOTES.BBS"), OLD_LIST)


class Replacement(ImportCase):
    def test_a_link_at_the_name_is_replaced_and_its_target_untouched(self):
        for kind in ("symbolic", "hard"):
            with self.subTest(kind):
                s = self.scratch(quotes=None)
                s.write("theirs.bbs", OLD_LIST)
                if kind == "symbolic":
                    os.symlink("theirs.bbs", s.join("QUOTES.BBS"))
                else:
                    os.link(s.join("theirs.bbs"), s.join("QUOTES.BBS"))
                s.write("quotes.txt", b"Mine now.\n")
                rc, _, err = self.run_in(s.path, ["--import", "quotes.txt"])
                self.assertEqual((rc, err), (0, b""))
                self.assertFalse(os.path.islink(s.join("QUOTES.BBS")))
                self.assertEqual(os.stat(s.join("QUOTES.BBS")).st_nlink, 1)
                self.assertEqual(s.read("QUOTES.BBS"), b"Mine now.\r\n")
                self.assertEqual(s.read("theirs.bbs"), OLD_LIST)

    def test_an_old_list_keeps_its_mode_and_spelling(self):
        s = self.scratch(quotes=None)
        s.write("quotes.bbs", OLD_LIST)
        os.chmod(s.join("quotes.bbs"), 0o640)
        s.write("quotes.txt", b"New.\n")
        rc, _, _ = self.run_in(s.path, ["--import", "quotes.txt"])
        self.assertEqual(rc, 0)
        self.assertEqual([n for n in os.listdir(s.path) if n.lower() == "quotes.bbs"],
                         ["quotes.bbs"])
        self.assertEqual(s.read("quotes.bbs"), b"New.\r\n")
        self.assertEqual(stat.S_IMODE(os.stat(s.join("quotes.bbs")).st_mode), 0o640)


@unittest.skipUnless(IS_ROOT, "needs root, to act as another user")
@unittest.skipUnless(shutil.which("setpriv"), "setpriv is missing")
class AsTheBoardsUser(ImportCase):
    """A root run in the board user's directory imports as that user."""

    def board(self):
        s = self.scratch()
        for path in (s.path, s.join("QUOTES.BBS")):
            os.chown(path, BOARD, BOARD)
        return s

    def test_the_source_is_read_as_the_boards_user(self):
        s = self.board()
        private = tempfile.mkdtemp(prefix="tnroot")
        self.addCleanup(shutil.rmtree, private, True)
        secret = os.path.join(private, "secret.txt")
        with open(secret, "wb") as f:
            f.write(b"root's secret\n")
        os.chmod(secret, 0o600)
        rc, out, err = self.run_in(s.path, ["--import", secret])
        self.assertEqual((rc, out), (1, b""))
        self.assertEqual(err, b'tarnivello: cannot read "%s": Permission denied (acting as uid '
                         b'%d, the owner of %s)\n' % (secret.encode(), BOARD, s.path.encode()))
        self.assertEqual(s.read("QUOTES.BBS"), OLD_LIST)

    def test_the_list_stays_the_boards_users(self):
        s = self.board()
        os.chmod(s.join("QUOTES.BBS"), 0o640)
        rc, _, err = self.run_in(s.path, ["--import", "-"], stdin=b"New.\n")
        self.assertEqual((rc, err), (0, b""))
        info = os.stat(s.join("QUOTES.BBS"))
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                         (BOARD, BOARD, 0o640))
        self.assertEqual(s.read("QUOTES.BBS"), b"New.\r\n")

    def test_a_directory_others_may_write_is_refused(self):
        s = self.board()
        s.write("quotes.txt", b"Planted.\n")
        os.chmod(s.path, 0o777)
        rc, out, err = self.run_in(s.path, ["--import", "quotes.txt"])
        self.assertEqual((rc, out), (1, b""))
        self.assertRegex(err, rb"^tarnivello: Permission denied \(70\) at 1A20:0068: .*"
                              rb"everyone may write it.*refused")
        self.assertEqual(len(err.splitlines()), 1)
        self.assertEqual(s.read("QUOTES.BBS"), OLD_LIST)

    @unittest.skipUnless(shutil.which("setfacl") and shutil.which("getfacl"),
                         "setfacl and getfacl are missing (the acl package)")
    def test_an_access_acl_is_kept(self):
        s = self.board()
        made = subprocess.run(["setfacl", "-m", "u:4343:r", s.join("QUOTES.BBS")],
                              capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("no ACLs on this file system: " + made.stderr.strip())
        acl = ["getfacl", "-cn", s.join("QUOTES.BBS")]
        before = subprocess.run(acl, capture_output=True, text=True, check=True).stdout
        rc, _, _ = self.run_in(s.path, ["--import", "-"], stdin=b"New.\n")
        self.assertEqual(rc, 0)
        self.assertEqual(s.read("QUOTES.BBS"), b"New.\r\n")
        self.assertEqual(subprocess.run(acl, capture_output=True, text=True, check=True).stdout,
                         before)


class Refused(ImportCase):
    def test_usage_errors(self):
        s = self.scratch()
        s.write("quotes.txt", b"A quote.\n")
        before = snapshot(s.path)
        hint = b"; try 'tarnivello --help' for more information\n"
        for arguments, line in (
                (["--import", "quotes.txt", "--check"],
                 b"--import only writes QUOTES.BBS; it takes no --check"),
                (["--show", "--import", "quotes.txt"],
                 b"--import only writes QUOTES.BBS; it takes no --show"),
                (["--import=quotes.txt", "--show=plain"],
                 b"--import only writes QUOTES.BBS; it takes no --show"),
                (["--import=quotes.txt", "--line=1"],
                 b"--import only writes QUOTES.BBS; it takes no --line"),
                (["--import=quotes.txt", "--at=12:00:00.00"],
                 b"--import only writes QUOTES.BBS; it takes no --at"),
                (["--import-form=fortune"], b"--import-form goes with --import"),
                (["--import-exact"], b"--import-exact goes with --import"),
                (["--import=quotes.txt", "--import-form=cookie"],
                 b'--import-form: "cookie" is not "fortune" or "lines"'),
                (["--import"], b'option "--import" needs a value'),
                (["--import="], b"--import: the file name is empty"),
                (["more.txt", "--import", "quotes.txt"], b'unknown argument "more.txt"'),
                (["--import", "quotes.txt", "--import-rows=one"],
                 b'--import-rows: "one" is not "kept" or "join"'),
                (["--import", "quotes.txt", "--import-encoding=klingon"],
                 b'--import-encoding: "klingon" is no encoding iconv knows (iconv -l lists them)')):
            with self.subTest(arguments=arguments):
                rc, out, err = self.run_in(s.path, arguments)
                self.assertEqual((rc, out, err), (2, b"", b"tarnivello: " + line + hint))
                self.assertEqual(snapshot(s.path), before)


@unittest.skipUnless(shutil.which("bash"), "bash is missing")
class Completion(unittest.TestCase):
    """The bash completion offers files for --import and the forms."""

    def offered(self, cwd, *words):
        script = "source %s; COMP_WORDS=(%s); COMP_CWORD=%d; _tarnivello; " \
                 "printf '%%s\\n' \"${COMPREPLY[@]}\"" % (
                     shlex.quote(str(SOURCE_DIR / "completion" / "tarnivello")),
                     " ".join(shlex.quote(w) for w in words), len(words) - 1)
        result = subprocess.run(["bash", "--norc", "-c", script], capture_output=True,
                                text=True, timeout=60, cwd=cwd)
        self.assertEqual(result.stderr, "")
        return sorted(line for line in result.stdout.splitlines() if line)

    def test_values(self):
        with Scratch() as s:
            os.mkdir(s.join("node1"))
            s.write("notes.txt", b"")
            for words, offered in ((("tarnivello", "--imp"),
                                    ["--import-encoding=", "--import-exact", "--import-form=",
                                     "--import-rows=", "--import="]),
                                   (("tarnivello", "--import", "a", "no"), ["node1", "notes.txt"]),
                                   (("tarnivello", "--import-rows", ""), ["join", "kept"]),
                                   (("tarnivello", "--import", "no"), ["node1", "notes.txt"]),
                                   (("tarnivello", "--import", "=", "note"), ["notes.txt"]),
                                   (("tarnivello", "--import=no"),
                                    ["--import=node1", "--import=notes.txt"]),
                                   (("tarnivello", "--import-form", ""), ["fortune", "lines"]),
                                   (("tarnivello", "--import-form", "=", "f"), ["fortune"]),
                                   (("tarnivello", "--import-form=l"), ["--import-form=lines"])):
                with self.subTest(words=words):
                    self.assertEqual(self.offered(s.path, *words), offered)


@unittest.skipUnless(pyte, "pyte is not installed (python3-pyte)")
class RowsOnTheScreen(ImportCase):
    """A fortune's rows, wrapped rows and the height limit, as a caller's
    80 x 25 ANSI terminal draws the screen that --show gives."""

    def drawn(self, s, line):
        rc, out, err = self.run_in(s.path, ["-n", "--show", "--line=%d" % line])
        self.assertEqual((rc, err), (0, b""))
        screen = pyte.Screen(80, 25)
        pyte.Stream(screen).feed(out.decode("cp437"))
        return [screen.display[row].rstrip() for row in range(25)]

    def test_rows_are_drawn_as_written_and_the_title_box_stays(self):
        verse = ("Roses are red,\n  violets blue,\n\n\tsugar is sweet\n\t\t-- and so on\n%\n")
        wide = " ".join(["wordy"] * 30) + "\n%\n"  # 179 columns
        tall = "".join("row %d\n" % i for i in range(1, 14)) + "%\n"  # 13 rows: the most
        taller = "".join("row %d\n" % i for i in range(1, 15))  # 14: left out
        s = self.scratch()
        s.write("art.txt", (verse + wide + tall + taller).encode())
        rc, out, err = self.run_in(s.path, ["--import", "art.txt"])
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, summary(3, b"art.txt", b" (1 wrapped); 1 left out: 1 as too tall "
                                      b"for the screen"))
        self.assertEqual(err, b"tarnivello: warning: art.txt:23:1: the quote needs 14 rows of at "
                              b"most 79 columns, more than the 13 an 80 x 25 screen leaves for "
                              b"it; the quote is left out\n")
        box_top = " " * 21 + "\u2552" + "\u2550" * 35 + "\u2555"
        rows = self.drawn(s, 1)
        self.assertEqual(rows[0], box_top)
        self.assertEqual(rows[7:12], ["Roses are red,", "  violets blue,", "",
                                      "        sugar is sweet", " " * 16 + "-- and so on"])
        self.assertEqual(rows[13], "\u2500" * 72)
        rows = self.drawn(s, 2)
        self.assertEqual(rows[7:10], [" ".join(["wordy"] * 13), " ".join(["wordy"] * 13),
                                      " ".join(["wordy"] * 4)])
        self.assertTrue(all(len(row) <= 79 for row in rows))
        rows = self.drawn(s, 3)
        self.assertEqual(rows[0], box_top)  # nothing scrolled away
        self.assertEqual(rows[7], "row 1")
        self.assertEqual(rows[19], "row 13")
        self.assertTrue(rows[23].startswith("Press (<\u2500\u2518) To Continue"))
        # --check takes the rows as rows; a run writes them into both screens.
        _, out, _ = self.run_in(s.path, ["--check"])
        self.assertNotIn(b"QUOTES.BBS:", out)
        rc, _, err = self.run_in(s.path, ["-n", "--line=1"])
        self.assertEqual((rc, err), (0, b""))
        verse_rows = (b"Roses are red," + ROW + b"  violets blue," + ROW + ROW
                      + b"        sugar is sweet" + ROW + b" " * 16 + b"-- and so on")
        self.assertIn(CRLF * 2 + verse_rows + CRLF * 2, s.asc())
        self.assertIn(b"m" + verse_rows + CRLF * 2, s.ans())


class Encodings(ImportCase):
    QUOTES = [b"Caf\x82 \x81ber", b"Gr\x81\xe1e"]

    def test_other_encodings_are_read(self):
        text = "Caf\u00e9 \u00fcber\nGr\u00fc\u00dfe\n"
        for what, data, options in (
                ("UTF-16LE with its mark", b"\xff\xfe" + text.encode("utf-16-le"), []),
                ("UTF-16BE with its mark", b"\xfe\xff" + text.encode("utf-16-be"), []),
                ("latin1 named", text.encode("latin1"), ["--import-encoding=latin1"]),
                ("cp850 named", text.encode("cp850"), ["--import-encoding", "CP850"]),
                ("cp1252 named", text.encode("cp1252"), ["--import-encoding=cp1252"])):
            with self.subTest(what):
                s = self.scratch()
                s.write("list.txt", data)
                rc, out, err = self.run_in(s.path, ["--import", "list.txt"] + options)
                self.assertEqual((rc, out, err), (0, summary(2, b"list.txt"), b""))
                self.assertEqual(s.read("QUOTES.BBS"), quotes_bytes(self.QUOTES))

    def test_input_that_is_not_text_keeps_the_old_list(self):
        noise = bytes((i * 7919 + 13) % 256 for i in range(100_000))
        latin1 = ("Gr\u00fc\u00dfe aus K\u00f6ln\nHallo\n" * 50).encode("latin1")
        for what, data, options, cause in (
                ("random bytes", noise, [],
                 rb"of \d+ quotes are not text in UTF-8; it does not look like text: \d+ % of its "
                 rb"bytes are control bytes that text never holds; if it is text, name its "
                 rb"encoding with --import-encoding=NAME"),
                ("UTF-16 without its mark", "Hello\nthere\n".encode("utf-16-le"), [],
                 rb"3 of 3 quotes are not text in UTF-8; it looks like UTF-16 without a "
                 rb"byte-order mark: name its encoding, --import-encoding=UTF-16LE"),
                ("Latin-1 as UTF-8", latin1, [],
                 rb"50 of 100 quotes are not text in UTF-8; it looks like text in an 8-bit "
                 rb"encoding, not UTF-8: name its encoding with --import-encoding=NAME "
                 rb"\(latin1, cp1252, cp850, koi8-r, \.\.\.\)"),
                ("UTF-16LE named for bytes that are not", b"\x00\xd8" * 100 + b"\n\x00", 
                 ["--import-encoding=UTF-16LE"],
                 rb"1 of 1 quote is not text in UTF-16LE; is UTF-16LE its encoding\? Name "
                 rb"another with --import-encoding=NAME")):
            with self.subTest(what):
                s = self.scratch()
                s.write("data.bin", data)
                before = snapshot(s.path)
                rc, out, err = self.run_in(s.path, ["--import", "data.bin"] + options)
                self.assertEqual((rc, out), (1, b""))
                self.assertRegex(err, rb"\Atarnivello: data\.bin: \d* ?" + cause
                                 + rb"; QUOTES\.BBS is kept as it was\n\Z")
                self.assertEqual(snapshot(s.path), before)

    def test_an_unknown_encoding_is_a_usage_error(self):
        s = self.scratch()
        s.write("quotes.txt", b"A quote.\n")
        before = snapshot(s.path)
        rc, out, err = self.run_in(s.path, ["--import", "quotes.txt",
                                            "--import-encoding=latin1//TRANSLIT"])
        self.assertEqual((rc, out), (2, b""))
        self.assertTrue(err.startswith(b'tarnivello: --import-encoding: "latin1//TRANSLIT" is '
                                       b"no encoding iconv knows"), err)
        self.assertEqual(snapshot(s.path), before)


class Summaries(ImportCase):
    def test_ten_warnings_of_a_reason_then_a_count_over_all_sources(self):
        s = self.scratch()
        s.write("a.txt", ("ok\n" + "\u2603\n" * 8 + "x\u65e5\n" * 2).encode())
        s.write("b.txt", ("\u2603\n" * 6 + "fine\n").encode())
        rc, out, err = self.run_in(s.path, ["--import", "a.txt", "-", "--import=b.txt"],
                                   stdin=b"piped\n")
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, summary(3, b"3 sources", b"; 16 left out: 16 " + NO_FORM))
        told = err.decode().splitlines()
        self.assertEqual(len(told), 11)
        self.assertEqual(told[0], "tarnivello: warning: a.txt:2:1: U+2603 (\u2603) has no code "
                                  "page 437 form; the quote is left out")
        self.assertEqual(told[9], "tarnivello: warning: a.txt:11:2: U+65E5 (\u65e5) has no code "
                                  "page 437 form; the quote is left out")
        self.assertEqual(told[10], "tarnivello: warning: 6 more left out for a character "
                                   "without a code page 437 form")
        self.assertEqual(s.read("QUOTES.BBS"), quotes_bytes([b"ok", b"piped", b"fine"]))

    def test_a_source_that_fails_keeps_the_old_list(self):
        s = self.scratch()
        s.write("a.txt", b"good\n")
        before = snapshot(s.path)
        rc, out, err = self.run_in(s.path, ["--import", "a.txt", "missing.txt"])
        self.assertEqual((rc, out), (1, b""))
        self.assertEqual(err, b'tarnivello: cannot read "missing.txt": No such file or '
                              b"directory\n")
        self.assertEqual(snapshot(s.path), before)


def a_fortune_file():
    """A fortune collection of the fortunes-* packages, or None."""
    if not os.path.isdir(FORTUNES):
        return None
    for name in ("fortunes", "literature", "riddles") + tuple(sorted(os.listdir(FORTUNES))):
        path = os.path.join(FORTUNES, name)
        if os.path.isfile(path) and not name.endswith((".dat", ".u8")):
            return path
    return None


@unittest.skipUnless(a_fortune_file(), "no fortune file in %s (the fortunes-min package)"
                     % FORTUNES)
class RealFortuneFile(ImportCase):
    def test_every_fortune_file_of_fortunes_min_checks_clean(self):
        names = subprocess.run(["dpkg", "-L", "fortunes-min"], capture_output=True,
                               text=True).stdout.split()
        files = [n for n in names if n.startswith(FORTUNES + "/") and os.path.isfile(n)
                 and not n.endswith((".dat", ".u8"))]
        if not files:
            self.skipTest("fortunes-min is not installed")
        for source in files:
            with self.subTest(source):
                s = self.scratch()
                rc, out, err = self.run_in(s.path, ["--import", source])
                self.assertEqual(rc, 0, err)
                rc, out, _ = self.run_in(s.path, ["--check"])
                self.assertEqual([line for line in out.splitlines()
                                  if line.startswith(b"QUOTES.BBS:")], [], out)

    def test_a_fortune_collection_becomes_a_list_a_run_shows(self):
        source = a_fortune_file()
        separators = pathlib.Path(source).read_bytes().split(b"\n").count(b"%")
        s = self.scratch()
        rc, out, err = self.run_in(s.path, ["--import", source])
        self.assertEqual(rc, 0, err)
        found = re.fullmatch(rb"QUOTES\.BBS: (\d+) quotes from %s(?: \(\d+ wrapped\))?"
                             rb"(?:; (\d+) left out: .*)?\n" % re.escape(source.encode()), out)
        self.assertIsNotNone(found, out)
        kept, left = int(found.group(1)), int(found.group(2) or 0)
        self.assertGreater(kept, separators // 2)
        self.assertLessEqual(len(err.splitlines()), left)
        listed = s.read("QUOTES.BBS")
        self.assertEqual(len(LINE_END.findall(listed)), kept)
        self.assertIsNone(re.search(rb"[\x00-\x1f\x7f]", LINE_END.sub(b"", listed).replace(ROW, b"")))
        self.assert_checks_clean(s)
        rc, out, err = self.run_in(s.path, ["-n"])
        self.assertEqual((rc, err), (0, b""))
        self.assertIn(DONE, out)
        self.assertIn(plain_quote(s.asc()) + CRLF, listed)


if __name__ == "__main__":
    unittest.main()
