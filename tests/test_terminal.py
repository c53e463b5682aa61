"""The program in a real terminal (a tmux window): where the banner and
"Done!" appear and in which colours, clipping to a small window, keys typed
into the setup dialogue, the break and termination signals, and the
terminal left as it was found."""
import os
import shlex
import signal
import subprocess
import time
import unittest

from harness import SANITIZED, Scratch, program, quotes_bytes, settings_bytes
from tmux_helpers import TIMEOUT, CellStyle, TmuxWindow, tmux_available

SETTINGS = settings_bytes(saying=b"Here is your quote of the day :)")
QUOTES = quotes_bytes([b"A stitch in time saves nine.", b"Well begun is half done."])

# The window and the tmux client speak UTF-8, as the program does.
UTF8_LOCALE = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}

LIGHT_RED, LIGHT_GREEN, LIGHT_CYAN, WHITE = "91", "92", "96", "97"
BLACK_BACKGROUND = "40"


def before_the_run(prepare):
    """Marks a test whose scratch directory prepare(scratch) changes before
    the program starts: a change made once the window runs may come after
    the run has read what it changes."""
    def mark(test):
        test.before_the_run = prepare
        return test
    return mark


def settings_as_a_directory(scratch):
    """TN.CFG a directory: reading it fails, and so does writing it."""
    os.mkdir(scratch.join("TN.CFG"))


@unittest.skipUnless(tmux_available(), "tmux is not installed")
class TerminalCase(unittest.TestCase):
    """A scratch directory with the quote list (and settings, unless a test
    removes them), and a window running the program from a shell that
    notes the terminal's mode and the exit status and then prints PROMPT."""

    with_settings = True
    settings = SETTINGS  # TN.CFG, when with_settings
    quotes = QUOTES  # QUOTES.BBS, or None for none
    columns, rows = 80, 25
    redirections = ""  # of the program's streams, for the shell
    arguments = ""  # for the program, as the shell reads them
    directory_mode = None  # of the scratch directory, when not the usual

    def setUp(self):
        self.program = program()
        self.scratch = Scratch(self.settings if self.with_settings else None,
                               self.quotes)
        self.addCleanup(self.scratch.cleanup)
        if self.directory_mode is not None:
            os.chmod(self.scratch.path, self.directory_mode)
        prepare = getattr(getattr(self, self._testMethodName), "before_the_run", None)
        if prepare is not None:
            prepare(self.scratch)
        script = ("stty -g > mode.before; %s%s; echo $? > status; stty -g > mode.after; "
                  "printf PROMPT; exec sleep 600" % (shlex.quote(self.program) + self.arguments,
                                                     self.redirections))
        self.window = TmuxWindow("sh -c %s" % shlex.quote(script), self.scratch.path,
                                 self.columns, self.rows, env=UTF8_LOCALE)
        self.addCleanup(self.window.close)

    def press_keys_until_the_end(self, key="x", literal=True):
        self.window.press_during_the_key_wait(key, literal=literal)
        self.wait_for_end()

    def wait_for_end(self):
        # The shell stays on after PROMPT: a dead pane's notice would scroll
        # the window.
        self.window.wait_for_text("PROMPT", TIMEOUT)

    def assert_text_at(self, rows, row, column, text, style=None):
        cells = rows[row - 1][column - 1:column - 1 + len(text)]
        self.assertEqual("".join(ch for ch, _ in cells), text,
                         "row %d column %d:\n%s" % (row, column, self.window.capture()))
        if style is not None:
            for ch, cell_style in cells:
                self.assertEqual(cell_style, style, "%r of %r" % (ch, text))

    def assert_terminal_left_as_found(self, status=0):
        self.assertEqual(self.scratch.read("status").strip(), b"%d" % status)
        self.assertEqual(self.scratch.read("mode.after"), self.scratch.read("mode.before"))
        rows = self.window.styled_rows()
        for row in rows:
            text = "".join(ch for ch, _ in row)
            if "PROMPT" in text:
                start = text.index("PROMPT")
                for _, style in row[start:start + 6]:
                    self.assertEqual(style, CellStyle())  # the terminal's own colours
                return
        self.fail("no PROMPT on the screen")


def lit(foreground, blink=False):
    return CellStyle(foreground, BLACK_BACKGROUND, blink)


class NormalRun(TerminalCase):
    def test_banner_and_done_in_their_places_and_colours(self):
        self.wait_for_end()
        rows = self.window.styled_rows()
        self.assert_text_at(rows, 5, 25, "Tarnivello version 1.5", lit(LIGHT_RED))
        self.assert_text_at(rows, 6, 30, "By Ostravelin", lit(LIGHT_GREEN))
        self.assert_text_at(rows, 7, 21, "The Velin Den BBS (212)555-0142", lit(LIGHT_CYAN))
        self.assert_text_at(rows, 9, 1, "Done!", lit(LIGHT_RED, blink=True))
        # The rest of the banner rows is blank, and nothing else was drawn.
        self.assert_text_at(rows, 5, 1, " " * 24)
        self.assert_text_at(rows, 1, 1, " " * 80)
        # The shell goes on where the run's cursor stood, in its own colours.
        self.assert_text_at(rows, 10, 1, "PROMPT", CellStyle())
        self.assert_terminal_left_as_found()
        self.assertTrue(self.scratch.ans())


class SmallWindow(TerminalCase):
    columns, rows = 40, 10

    def test_screen_is_cut_to_the_window(self):
        self.wait_for_end()
        rows = self.window.styled_rows()
        # Only the first 16 bytes of the title fit; nothing wraps onto row 6.
        self.assert_text_at(rows, 5, 25, "Tarnivello versi", lit(LIGHT_RED))
        self.assert_text_at(rows, 6, 30, "By Ostrave", lit(LIGHT_GREEN))
        self.assert_text_at(rows, 6, 1, " " * 29)
        self.assert_text_at(rows, 9, 1, "Done!", lit(LIGHT_RED, blink=True))
        self.assert_terminal_left_as_found()


class SetupDialogue(TerminalCase):
    with_settings = False

    def wait_for_prompt(self, text):
        self.window.wait_for_text(text, TIMEOUT)

    def test_typed_and_edited_answers_reach_the_settings_file(self):
        self.wait_for_prompt("(i.e. C:\\SBBS\\TXTFILES)")
        rows = self.window.styled_rows()
        self.assert_text_at(rows, 8, 1, "Enter the directory", lit(WHITE))
        # Esc wipes "junk" (a lone ESC, so wait past the decoder's pause);
        # "screenz", Backspace, "s": the terminal's DEL is Backspace.
        self.window.send_keys("junk", literal=True)
        self.window.send_keys("Escape")
        time.sleep(0.3)
        self.window.send_keys("screenz", literal=True)
        self.window.send_keys("BSpace")
        self.window.send_keys("s", literal=True)
        self.window.send_keys("Enter")
        self.wait_for_prompt("Please enter the saying")
        # "day", Home, Ins, "Good " gives "Good day"; Ctrl-Left, End and the
        # arrows arrive as single keys, not as Esc and letters.
        self.window.send_keys("day", literal=True)
        self.window.send_keys("C-Left", "Home", "IC")
        self.window.send_keys("Good ", literal=True)
        # End, "!", Left, Del takes the "!" away again.
        self.window.send_keys("End")
        self.window.send_keys("!", literal=True)
        self.window.send_keys("Left", "DC", "Enter")
        self.wait_for_end()
        lines = self.scratch.read("TN.CFG").split(b"\r\n")
        self.assertEqual(lines[2:4], [b"screens", b"Good day"])
        self.assertTrue(self.scratch.asc())
        self.assert_terminal_left_as_found()

    def test_characters_typed_in_utf8_are_stored_as_code_page_bytes(self):
        self.wait_for_prompt("(i.e. C:\\SBBS\\TXTFILES)")
        self.window.send_keys("screens", literal=True)
        self.window.send_keys("Enter")
        self.wait_for_prompt("Please enter the saying")
        self.window.send_keys("Café ½ über", literal=True)
        # Echoed as typed, one cell per character: the cursor stands right
        # after the eleventh.
        self.window.wait_for_text("Café ½ über", TIMEOUT)
        row = next(r for r in self.window.text_rows() if "Café ½ über" in r)
        self.assertTrue(row.startswith("Café ½ über"), row)
        self.window.wait_for(lambda: self.window.pane_value("cursor_x") == "11", TIMEOUT,
                             "the cursor after the typed saying")
        self.window.send_keys("Enter")
        self.wait_for_end()
        saying = bytes.fromhex("43 61 66 82 20 AB 20 81 62 65 72")
        self.assertEqual(self.scratch.read("TN.CFG").split(b"\r\n")[3], saying)
        plain_lines = self.scratch.asc().split(b"\r\n")
        self.assertIn(saying, [line.lstrip(b" ") for line in plain_lines])
        self.assert_terminal_left_as_found()

    def test_break_ends_the_run_after_a_key(self):
        self.wait_for_prompt("(i.e. C:\\SBBS\\TXTFILES)")
        self.window.send_keys("abc", literal=True)
        self.window.send_keys("C-c")
        self.window.wait_for_text("Hit any key to return to system", TIMEOUT)
        self.assertNotIn("PROMPT", self.window.capture())
        self.assertIn("*Break*", self.window.capture())
        # A key that sends a whole sequence: none of it is echoed or reaches
        # the shell.
        self.press_keys_until_the_end("Up", literal=False)
        self.assertFalse(self.scratch.exists("TN.CFG"))
        self.assert_terminal_left_as_found(130)
        text = self.window.capture()
        self.assertNotIn("[A", text)
        self.assertLess(text.index("*Break*"), text.index("Hit any key"))

    def test_termination_signal_during_typing_restores_the_terminal(self):
        self.wait_for_prompt("(i.e. C:\\SBBS\\TXTFILES)")
        self.window.send_keys("abc", literal=True)
        self.window.wait_for_text("abc", TIMEOUT)
        program = self.window.child_pid(self.program)
        os.kill(program, signal.SIGTERM)
        self.window.wait_for_text("PROMPT", TIMEOUT)
        self.assertEqual(self.scratch.read("mode.after"), self.scratch.read("mode.before"))
        rows = self.window.styled_rows()
        prompt_row = next(r for r in rows if "PROMPT" in "".join(ch for ch, _ in r))
        text = "".join(ch for ch, _ in prompt_row)
        for _, style in prompt_row[text.index("PROMPT"):text.index("PROMPT") + 6]:
            self.assertEqual(style, CellStyle())

    def test_any_signal_that_ends_a_process_restores_the_terminal_and_says_so(self):
        # SIGUSR1 as the caught signals all are: its line, 128 + n. A fault
        # puts the terminal back too, and ends the run by the signal.
        # Under the sanitizers their own handler reports the fault, and the
        # run ends with their status.
        fault_status = 1 if SANITIZED else 128 + signal.SIGSEGV
        for number, status, line in ((signal.SIGUSR1, 138, "ended by signal 10 (SIGUSR1)"),
                                     (signal.SIGSEGV, fault_status, None)):
            with self.subTest(signal=number.name):
                if number == signal.SIGSEGV:
                    self.setUp()
                self.wait_for_prompt("(i.e. C:\\SBBS\\TXTFILES)")
                os.kill(self.window.child_pid(self.program), number)
                self.wait_for_end()
                self.assertEqual(self.scratch.read("status").strip(), b"%d" % status)
                self.assertEqual(self.scratch.read("mode.after"),
                                 self.scratch.read("mode.before"))
                if line:
                    self.assertIn(line, self.window.capture())

    def test_a_stop_and_continue_puts_raw_mode_back_and_draws_again(self):
        # Whoever stops the run may set the terminal back to its usual mode
        # and draw over the screen; once continued, the question is there
        # again and keys are read one by one, unechoed.
        self.wait_for_prompt("(i.e. C:\\SBBS\\TXTFILES)")
        program = self.window.child_pid(self.program)
        tty = self.window.pane_value("pane_tty")
        os.kill(program, signal.SIGSTOP)
        subprocess.run(["stty", "-F", tty, "sane"], check=True)
        with open(tty, "w") as terminal:
            terminal.write("\x1b[2J\x1b[H")
        self.window.wait_for(lambda: "TXTFILES" not in self.window.capture(), TIMEOUT,
                             "the screen drawn over")
        os.kill(program, signal.SIGCONT)
        self.window.wait_for_text("(i.e. C:\\SBBS\\TXTFILES)", TIMEOUT)
        mode = subprocess.run(["stty", "-F", tty, "-a"], check=True, capture_output=True,
                              text=True).stdout.split()
        self.assertIn("-icanon", mode)
        self.assertIn("-echo", mode)
        os.kill(program, signal.SIGTERM)
        self.wait_for_end()
        self.assertEqual(self.scratch.read("mode.after"), self.scratch.read("mode.before"))

    @before_the_run(settings_as_a_directory)
    def test_failure_in_the_dialogue_reports_and_waits_for_a_key(self):
        # Opening TN.CFG fails, the dialogue asks, and writing it fails
        # inside the dialogue, so the run ends with the report and, on a
        # console, the wait for a key.
        self.wait_for_prompt("(i.e. C:\\SBBS\\TXTFILES)")
        self.window.send_keys("screens", literal=True)
        self.window.send_keys("Enter")
        self.wait_for_prompt("Please enter the saying")
        self.window.send_keys("Hello", literal=True)
        self.window.send_keys("Enter")
        self.window.wait_for_text("Hit any key to return to system", TIMEOUT)
        text = self.window.capture()
        self.assertIn("Path/File access error in line 0 of module TN       at address 1B07:", text)
        self.assertNotIn("PROMPT", text)
        self.press_keys_until_the_end()
        self.assert_terminal_left_as_found(1)
        text = self.window.capture()
        self.assertLess(text.index("Path/File access error"), text.index("Hit any key"))
        self.assertNotIn("Done!", text)



class RefusedDirectory(TerminalCase):
    """A current directory that everyone may write: the run is refused at
    once, at a terminal too, without the setup questions."""

    with_settings = False
    directory_mode = 0o777

    def test_the_refusal_asks_nothing_and_leaves_the_terminal_as_found(self):
        self.wait_for_end()
        text = self.window.capture(joined=True)
        self.assertIn("Permission denied in line 0 of module TN", text)
        self.assertIn("tarnivello: Permission denied (70) at 1A20:0068: ", text)
        self.assertIn("everyone may write it", text)
        self.assertNotIn("Enter the directory", text)
        self.assertFalse(self.scratch.exists("TN.CFG"))
        self.assert_terminal_left_as_found(status=1)


class HeldDiagnostics(TerminalCase):
    """Standard error on the terminal the screen is drawn on: its lines wait
    until the terminal is restored, then come below what the screen shows,
    in the terminal's own colours, and the screen stays as it was."""

    with_settings = False

    def first_line(self, name, message=b"File not found (53)", words="No such file or directory"):
        return "tarnivello: %s at 1A20:0068: %s/%s: %s; the setup questions follow" % (
            message.decode(), os.path.realpath(self.scratch.path), name, words)

    def answer(self, directory="screens", saying="Hello"):
        self.window.wait_for_text("(i.e. C:\\SBBS\\TXTFILES)", TIMEOUT)
        self.assertNotIn("tarnivello:", self.window.capture())
        self.window.send_keys(directory, literal=True)
        self.window.send_keys("Enter")
        self.window.wait_for_text("Please enter the saying", TIMEOUT)
        self.window.send_keys(saying, literal=True)
        self.window.send_keys("Enter")

    def test_first_run_leaves_no_line_below_done(self):
        self.answer()
        self.wait_for_end()
        self.assert_terminal_left_as_found()
        rows = self.window.text_rows()
        done = next(i for i, row in enumerate(rows) if row.startswith("Done!"))
        # The screen as drawn: the banner, both questions with their answers
        # and "Done!" where they were.
        self.assertEqual([r.rstrip() for r in rows[4:done + 1]],
                         ["Tarnivello version 1.5".rjust(24 + 22),
                          "By Ostravelin".rjust(29 + 13),
                          "The Velin Den BBS (212)555-0142".rjust(20 + 31),
                          "Enter the directory you would like Quote.A?? To Be Put",
                          "(i.e. C:\\SBBS\\TXTFILES)", "screens",
                          "Please enter the saying to say: (i.e. Here is your quote of the day :)",
                          "Hello", "", "Done!"])
        # A first run needs no word on why it asked: the shell comes right
        # after "Done!", in its own colours.
        joined = [row.rstrip() for row in self.window.capture(joined=True).split("\n")]
        at = joined.index("Done!")
        self.assertTrue(joined[at + 1].startswith("PROMPT"), joined[at + 1])
        styles = self.window.styled_rows()[done + 1]
        self.assertEqual({style for _, style in styles[:6]}, {CellStyle()})

    @before_the_run(settings_as_a_directory)
    def test_report_lines_come_after_the_key_wait_below_the_screen(self):
        # The open fails, the questions come, and they cannot write TN.CFG.
        self.answer()
        self.window.wait_for_text("Hit any key to return to system", TIMEOUT)
        shown = self.window.text_rows()
        self.assertNotIn("tarnivello:", "\n".join(shown))
        self.press_keys_until_the_end()
        self.assert_terminal_left_as_found(1)
        rows = self.window.text_rows()
        last = max(i for i, row in enumerate(shown) if row.strip())
        self.assertEqual(rows[:last + 1], shown[:last + 1])
        joined = [row.rstrip() for row in self.window.capture(joined=True).split("\n")]
        at = next(i for i, row in enumerate(joined) if row.startswith("Hit any key"))
        self.assertEqual(joined[at + 1:at + 3], [
            self.first_line("TN.CFG", b"Path/File access error (75)", "Is a directory"),
            "tarnivello: Path/File access error (75) at 1B07:0048: %s/TN.CFG: Is a directory"
            % os.path.realpath(self.scratch.path)])
        self.assertTrue(joined[at + 3].startswith("PROMPT"), joined[at + 3])


class CauseBeforeTheQuestions(TerminalCase):
    """Questions that follow a failure other than a first run's missing
    TN.CFG: the cause stands on the screen above them, with the word that
    Ctrl-C leaves TN.CFG as it is."""

    quotes = None

    def cause_rows(self):
        """The rows of the cause, below the banner and above the word on
        Ctrl-C, with their styles; the rows below them."""
        self.window.wait_for_text("(i.e. C:\\SBBS\\TXTFILES)", TIMEOUT)
        rows = self.window.styled_rows()
        texts = ["".join(ch for ch, _ in row).rstrip() for row in rows]
        at = next(i for i, text in enumerate(texts) if "Ctrl-C leaves it as it is" in text)
        self.assertEqual(texts[6], "The Velin Den BBS (212)555-0142".rjust(20 + 31))
        for row in rows[7:at + 1]:
            self.assertEqual({style.foreground for ch, style in row if ch != " "}, {LIGHT_RED})
        return texts[7:at], texts[at + 1:]

    def end_with_a_break(self):
        self.window.send_keys("C-c")
        self.press_keys_until_the_end()
        self.assert_terminal_left_as_found(130)
        self.assertEqual(self.scratch.read("TN.CFG"), self.settings)

    def test_cause_is_drawn_above_the_first_question(self):
        cause, below = self.cause_rows()
        expected = ("File not found: %s/QUOTES.BBS: No such file or directory"
                    % os.path.realpath(self.scratch.path))
        # Whole, on as many rows as it takes (one, unless the scratch
        # directory's path is long), each row at most 79 columns.
        self.assertEqual("".join(cause).replace(" ", ""), expected.replace(" ", ""))
        self.assertLessEqual(max(len(row) for row in cause), 79)
        self.assertEqual(below[:2], ["Enter the directory you would like Quote.A?? To Be Put",
                                     "(i.e. C:\\SBBS\\TXTFILES)"])
        self.end_with_a_break()


class LongCauseBeforeTheQuestions(CauseBeforeTheQuestions):
    """A cause longer than three rows: broken at blanks, the third row cut
    with "...", the questions below it."""

    quotes = QUOTES
    # The directory, 254 bytes, is too long for a DOS path: the cause names
    # it as given, whatever the scratch directory is.
    settings = settings_bytes(
        directory=b"C:\\" + b"\\".join([b"WORDS AND MORE WORDS"] * 12),
        saying=b"Here is your quote of the day :)")

    def test_cause_is_drawn_above_the_first_question(self):
        cause, below = self.cause_rows()
        self.assertEqual(cause, [
            "Bad file name: C:\\WORDS AND MORE WORDS\\WORDS AND MORE WORDS\\WORDS AND MORE",
            "WORDS\\WORDS AND MORE WORDS\\WORDS AND MORE WORDS\\WORDS AND MORE WORDS\\WORDS AND",
            "MORE WORDS\\WORDS AND MORE WORDS\\WORDS AND MORE WORDS\\WORDS AND MORE WORDS\\WO..."])
        self.assertEqual(below[:2], ["Enter the directory you would like Quote.A?? To Be Put",
                                     "(i.e. C:\\SBBS\\TXTFILES)"])
        self.end_with_a_break()


class RefusedAnswer(TerminalCase):
    """An answer no line of TN.CFG can carry, typed at the terminal: the
    refusal in light red, in a whole sentence, and the question again."""

    with_settings = False

    def test_the_question_is_drawn_again_below_the_refusal(self):
        self.window.wait_for_text("(i.e. C:\\SBBS\\TXTFILES)", TIMEOUT)
        self.window.send_keys('"quoted', literal=True)
        self.window.send_keys("Enter")
        self.window.wait_for(lambda: self.window.capture().count("(i.e. C:\\SBBS") == 2,
                             TIMEOUT, "the question drawn again")
        rows = self.window.styled_rows()
        texts = ["".join(ch for ch, _ in row).rstrip() for row in rows]
        self.assertEqual(texts[7:13], [
            "Enter the directory you would like Quote.A?? To Be Put",
            "(i.e. C:\\SBBS\\TXTFILES)", '"quoted',
            "an answer cannot begin with a double quote: TN.CFG would end it at the next one",
            "Enter the directory you would like Quote.A?? To Be Put",
            "(i.e. C:\\SBBS\\TXTFILES)"])
        self.assertEqual({style.foreground for _, style in rows[10][:79]}, {LIGHT_RED})
        self.assertEqual({style.foreground for _, style in rows[11][:54]}, {WHITE})
        self.window.send_keys("screens", literal=True)
        self.window.send_keys("Enter")
        self.window.wait_for_text("Please enter the saying", TIMEOUT)
        self.window.send_keys("Hello", literal=True)
        self.window.send_keys("Enter")
        self.wait_for_end()
        self.assert_terminal_left_as_found()
        self.assertEqual(self.scratch.read("TN.CFG"),
                         settings_bytes(directory=b"screens", saying=b"Hello"))


class ShowOnTerminal(TerminalCase):
    """--show to a terminal: code page 437 as the console draws it, the
    screen's own sequences acted on, any other control shown, not done."""

    quotes = quotes_bytes([b"Copy \x1b]52;c;aGk=\x07 me \x1b]2;title\x1b\\ now"])
    arguments = " --show --line=1"

    def test_the_screen_is_drawn_and_a_foreign_sequence_shown(self):
        self.wait_for_end()
        self.assert_terminal_left_as_found(0)
        text = self.window.capture()
        self.assertIn("\u2552\u2550\u2550", text)  # the title box's corner and edge
        self.assertIn("Copy ^[]52;c;aGk=^G me ^[]2;title^[\\ now", text)
        self.assertIn("Press (<\u2500\u2518) To Continue ^A", text)
        self.assertNotIn("Done!", text)
        self.assertFalse(self.scratch.output_names())


class DiagnosticsElsewhere(TerminalCase):
    """Standard error in a file while the screen is drawn: each line is
    there at once, and never on the screen."""

    with_settings = False
    redirections = " 2>stderr.log"

    def test_line_is_written_at_once(self):
        self.window.wait_for_text("(i.e. C:\\SBBS\\TXTFILES)", TIMEOUT)
        self.window.wait_for(lambda: self.scratch.exists("stderr.log")
                             and self.scratch.read("stderr.log"), TIMEOUT, "the log")
        self.assertEqual(self.scratch.read("stderr.log"),
                         ("tarnivello: notice: %s/TN.CFG: No such file or directory; a "
                          "first run: the setup questions follow\n"
                          % os.path.realpath(self.scratch.path)).encode())
        self.window.send_keys("C-c")
        self.window.wait_for_text("Hit any key to return to system", TIMEOUT)
        self.assertNotIn("tarnivello:", self.window.capture())
        self.assertTrue(self.scratch.read("stderr.log").endswith(
            b"tarnivello: Break: Ctrl-C at a setup question\n"))


if __name__ == "__main__":
    unittest.main()
