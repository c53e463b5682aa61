"""What the operator is shown never carries a control code their terminal
would act on. A name made of any bytes, C1 codes raw (0x9B, CSI; 0x9D,
OSC) or in UTF-8 (C2 9D) among them, reaches standard error and --check
escaped (\\x9b), and so do the format controls that reorder or hide text
(U+202E as \\u{202E}), while a UTF-8 name such as "Über" shows as it is; and
--show to a terminal draws only the clears a screen uses, never the one of
the terminal's scrollback (ESC [ 3 J)."""

import os
import pty
import select
import subprocess
import unittest

from harness import Scratch, program, quotes_bytes, settings_bytes

QUOTES = quotes_bytes([b"A stitch in time saves nine."])
# The C1 codes CSI and OSC, raw and as UTF-8, and a C1 string terminator,
# in a name DOS rules let by (no ";", which an OSC would hold).
C1_NAME = b"x\x9b2Jy\x9d2 owned\xc2\x9d2 too\xc2\x9c"
C1_SHOWN = b"x\\x9b2Jy\\x9d2 owned\\xc2\\x9d2 too\\xc2\\x9c"
# Format controls that reorder or hide what a terminal shows: a bidi
# override and an isolate with its end, a zero-width space, a byte-order
# mark and a line separator, each written as \u{XXXX}.
BIDI_NAME = "x\u202eyrt\u2066 s\u2069\u200bt\ufeffu\u2028v".encode()
BIDI_SHOWN = b"x\\u{202E}yrt\\u{2066} s\\u{2069}\\u{200B}t\\u{FEFF}u\\u{2028}v"
FORMAT_CONTROLS = [c.encode() for c in "\u202e\u2066\u2069\u200b\ufeff\u2028"]
UTF8_NAME = "\u00dcber".encode()  # C3 9C: its second byte is no C1 code
RAW_C1 = (b"\x9b", b"\x9d", b"\x9c", b"\xc2\x9d", b"\xc2\x9c")


def run(cwd, *options):
    process = subprocess.run([program(), "-n", *options], cwd=cwd, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60)
    return process.returncode, process.stdout, process.stderr


class ShownTextCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def board(self, directory):
        s = Scratch(settings_bytes(directory=directory), QUOTES, make_output_directory=False)
        self.addCleanup(s.cleanup)
        return s

    def assert_no_raw_c1(self, data):
        for code in RAW_C1:
            self.assertNotIn(code, data)
        self.assertNotIn(b"\x1b", data)


class Names(ShownTextCase):
    def test_c1_codes_in_a_directory_name_reach_standard_error_escaped(self):
        s = self.board(C1_NAME)  # missing: the run fails on it
        rc, out, err = run(s.path)
        d = os.path.realpath(s.path).encode()
        self.assertEqual(rc, 1)
        self.assertEqual(err, b"tarnivello: Path not found (76) at 1A20:00A0: %s/%s/QUOTE.ANS: "
                              b"No such file or directory\n" % (d, C1_SHOWN))
        self.assert_no_raw_c1(err)

    def test_c1_codes_in_a_directory_name_reach_check_escaped(self):
        for made in (False, True):
            with self.subTest(made=made):
                s = self.board(C1_NAME)
                if made:
                    os.mkdir(os.path.join(s.path.encode(), C1_NAME))
                rc, out, err = run(s.path, "--check")
                d = os.path.realpath(s.path).encode()
                self.assertEqual(err, b"")
                self.assertIn(b"\nThe screens go to %s/%s\n" % (d, C1_SHOWN), out)
                self.assertEqual(rc, 0 if made else 1)
                self.assert_no_raw_c1(out)

    def test_format_controls_in_a_directory_name_are_escaped_everywhere(self):
        s = self.board(BIDI_NAME)  # missing: the run fails on it
        d = os.path.realpath(s.path).encode()
        rc, out, err = run(s.path)
        self.assertEqual(rc, 1)
        self.assertEqual(err, b"tarnivello: Path not found (76) at 1A20:00A0: %s/%s/QUOTE.ANS: "
                              b"No such file or directory\n" % (d, BIDI_SHOWN))
        rc, checked, _ = run(s.path, "--check")
        self.assertIn(b"\nThe screens go to %s/%s\n" % (d, BIDI_SHOWN), checked)
        self.assertIn(b"   3  the output directory                           \"%s\"\n" % BIDI_SHOWN,
                      checked)
        os.mkdir(os.path.join(s.path.encode(), BIDI_NAME))
        rc, _, verbose = run(s.path, "-v")
        self.assertEqual(rc, 0)
        self.assertTrue(verbose.endswith(b"; screens written to %s/%s/QUOTE.ANS and %s/%s/QUOTE.ASC\n"
                                         % (d, BIDI_SHOWN, d, BIDI_SHOWN)), verbose)
        for shown in (err, checked, verbose):
            for code in FORMAT_CONTROLS:
                self.assertNotIn(code, shown)

    def test_a_utf8_name_is_shown_as_it_is(self):
        s = self.board(UTF8_NAME)
        rc, out, err = run(s.path, "--check")
        d = os.path.realpath(s.path).encode()
        self.assertIn(b"   3  the output directory                           \"%s\"\n" % UTF8_NAME,
                      out)
        self.assertIn(b"\nThe screens go to %s/%s\n" % (d, UTF8_NAME), out)
        self.assertIn(b"TN.CFG:3: warning: the output directory \"%s\" (%s/%s) is missing"
                      % (UTF8_NAME, d, UTF8_NAME), out)
        os.mkdir(s.join(UTF8_NAME.decode()))
        rc, out, err = run(s.path, "-v")
        self.assertEqual(rc, 0)
        self.assertTrue(err.endswith(b"; screens written to %s/%s/QUOTE.ANS and %s/%s/QUOTE.ASC\n"
                                     % (d, UTF8_NAME, d, UTF8_NAME)), err)

    def test_check_finds_the_directory_as_spelt_on_disk(self):
        s = self.board(b"BOARD\\TEXT")
        os.makedirs(s.join("board", "Text"))
        rc, out, err = run(s.path, "--check")
        d = os.path.realpath(s.path).encode()
        self.assertEqual((rc, err), (0, b""))
        self.assertIn(b"\nThe screens go to %s/board/Text\n" % d, out)


class ShowOnATerminal(ShownTextCase):
    """--show with standard output a terminal (a pseudo-terminal here, read
    byte for byte)."""

    def shown(self, quote):
        s = Scratch(settings_bytes(), quotes_bytes([quote]))
        self.addCleanup(s.cleanup)
        controller, terminal = pty.openpty()
        self.addCleanup(os.close, controller)
        process = subprocess.Popen([program(), "--show", "--line=1"], cwd=s.path,
                                   stdin=subprocess.DEVNULL, stdout=terminal,
                                   stderr=subprocess.PIPE)
        os.close(terminal)
        shown = b""
        while True:
            ready, _, _ = select.select([controller], [], [], 60)
            self.assertTrue(ready, "the run ended")
            try:
                data = os.read(controller, 65536)
            except OSError:  # the other end closed
                break
            if not data:
                break
            shown += data
        self.assertEqual(process.wait(timeout=60), 0)
        process.stderr.close()
        return shown

    def test_the_clear_of_the_scrollback_is_shown_not_done(self):
        shown = self.shown(b"Keep \x1b[3J all \x1b[1;3J of \x1b[2K it")
        marked = b"\x1b[7m^[\x1b[27m"
        self.assertIn(b"Keep " + marked + b"[3J all " + marked + b"[1;3J of \x1b[2K it", shown)
        self.assertIn(b"\x1b[2J", shown)  # the screen's own clear, at its start
        self.assertNotIn(b"\x1b[3J", shown.replace(marked + b"[3J", b""))


if __name__ == "__main__":
    unittest.main()
