"""The starter files in share/ (installed as /usr/share/tarnivello/): the
quote list and TN.CFG read as an operator who copies them expects. Both
are plain ASCII with CR LF ends and lines that fit a caller's 80-column
screen; TN.CFG reads as its first thirteen lines with the default colours,
whatever its notes below them say; and a run on the two, with line 3
pointed at a real directory, writes both screens with one of the quotes."""

import re
import unittest

from harness import (DEFAULT_SAYING, DEFAULT_SLOTS, OUTPUT_DIR, RESERVED_LINES, SOURCE_DIR,
                     Scratch, needs_faketime, run, settings_bytes)

STARTER = SOURCE_DIR / "share"
# Wider lines wrap on a caller's 80-column screen (the 80th column would
# move the cursor to the next line on many terminals).
WIDEST = 79


def crlf_lines(data):
    """The lines of CR LF text; fails on a bare CR or LF or a last line
    without its end."""
    assert data.endswith(b"\r\n"), "the last line has no CR LF"
    lines = data[:-2].split(b"\r\n")
    for number, line in enumerate(lines, 1):
        assert b"\r" not in line and b"\n" not in line, "line %d: a bare CR or LF" % number
    return lines


class StarterFiles(unittest.TestCase):
    def check_text(self, name, lines):
        for number, line in enumerate(lines, 1):
            with self.subTest(file=name, line=number):
                self.assertLessEqual(len(line), WIDEST, line)
                self.assertRegex(line, rb"^[ -~]*$")  # printable ASCII only

    def test_quote_list_is_plain_crlf_text_of_short_lines(self):
        lines = crlf_lines((STARTER / "QUOTES.BBS").read_bytes())
        self.check_text("QUOTES.BBS", lines)
        self.assertGreaterEqual(len(lines), 40)
        self.assertEqual(len(set(lines)), len(lines), "a quote comes twice")
        for line in lines:
            with self.subTest(quote=line):
                self.assertRegex(line, rb"^\S.*\S$")  # no empty quote, no stray blanks

    def test_settings_are_thirteen_default_lines_and_notes(self):
        lines = crlf_lines((STARTER / "TN.CFG").read_bytes())
        self.check_text("TN.CFG", lines)
        fields = lines[:13]
        self.assertEqual(tuple(fields[:2]), RESERVED_LINES)
        self.assertEqual(fields[3], DEFAULT_SAYING)
        self.assertEqual(fields[4:], [str(slot).encode() for slot in DEFAULT_SLOTS])
        # Each of the thirteen lines reads as one field: no comma, quote or
        # blank at either end in the texts, a bare number in the colours.
        for number, field in enumerate(fields, 1):
            with self.subTest(line=number):
                self.assertNotIn(b",", field)
                self.assertFalse(field.startswith((b'"', b" ", b"\t")) or field.endswith(b" "))
        # The notes below explain every line.
        notes = b"\r\n".join(lines[13:]).decode()
        for number in range(1, 14):
            with self.subTest(note=number):
                self.assertRegex(notes, r"(?m)^Line +%d " % number)

    @needs_faketime
    def test_run_on_the_starter_files_writes_both_screens(self):
        settings = (STARTER / "TN.CFG").read_bytes()
        quotes = (STARTER / "QUOTES.BBS").read_bytes()
        lines = settings.split(b"\r\n")
        lines[2] = OUTPUT_DIR.encode()
        with Scratch(b"\r\n".join(lines), quotes) as s:
            status, out, err = run(s.path, clock="13:45:30.27")
            self.assertEqual((status, err), (0, b""))
            self.assertIn(b"Done!", out)
            # The notes change nothing: the screens are those of the
            # thirteen lines alone.
            ans, asc = s.read("screens/QUOTE.ANS"), s.read("screens/QUOTE.ASC")
            s.write("TN.CFG", settings_bytes())
            status, _, err = run(s.path, clock="13:45:30.27")
            self.assertEqual((status, err), (0, b""))
            self.assertEqual((s.read("screens/QUOTE.ANS"), s.read("screens/QUOTE.ASC")),
                             (ans, asc))
        shown = asc.split(b"\r\n")
        self.assertIn(shown[7], crlf_lines(quotes))
        self.assertTrue(re.search(rb"\S", shown[7]))


if __name__ == "__main__":
    unittest.main()
