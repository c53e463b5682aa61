"""QUOTE.ANS drawn on an 80 by 25 ANSI screen: every piece lands in its
place."""

import unittest

import harness
from harness import GOLDEN_QUOTE, DEFAULT_SAYING, Scratch

try:
    import pyte
except ImportError:
    pyte = None


@unittest.skipIf(pyte is None, "pyte is not installed")
class AnsiRender(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with Scratch() as scratch:
            scratch.write_settings()
            scratch.write_quotes([GOLDEN_QUOTE])
            result = scratch.run()
            ansi = result.screen("QUOTE.ANS")
        if ansi is None:
            raise AssertionError("no QUOTE.ANS written: %r" % result.stdout)
        cls.screen = pyte.Screen(80, 25)
        pyte.Stream(cls.screen).feed(ansi.decode("cp437"))

    def text(self, row, first, last):
        """Row and columns counted from 1, both ends included."""
        line = self.screen.buffer[row - 1]
        return "".join(line[column - 1].data for column in range(first, last + 1))

    def colour(self, row, column):
        cell = self.screen.buffer[row - 1][column - 1]
        return cell.fg, cell.bold

    def test_title_box_fills_rows_1_to_4_columns_22_to_58(self):
        self.assertEqual(self.text(1, 21, 59), " ╒" + "═" * 35 + "╕ ")
        for row in (2, 3):
            self.assertEqual(self.text(row, 22, 22), "│")
            self.assertEqual(self.text(row, 58, 58), "│")
        self.assertEqual(self.text(4, 21, 59), " ╘" + "═" * 35 + "╛ ")

    def test_title_and_author_inside_the_box(self):
        self.assertEqual(self.text(2, 23, 57), " " * 9 + "Tarnivello! v1.5" + " " * 10)
        self.assertEqual(self.text(3, 23, 57), " " * 11 + "By Ostravelin" + " " * 11)
        self.assertEqual(self.colour(2, 32), ("green", True))
        self.assertEqual(self.colour(3, 34), ("red", True))

    def test_frame_colours(self):
        self.assertEqual(self.colour(1, 22), ("blue", False))
        self.assertEqual(self.colour(3, 58), ("blue", False))
        self.assertEqual(self.colour(4, 40), ("blue", False))

    def test_rules_on_rows_5_and_10(self):
        for row in (5, 10):
            self.assertEqual(self.text(row, 1, 73), "─" * 72 + " ")
            self.assertEqual(self.colour(row, 1), ("default", True))

    def test_saying_quote_and_closing_line(self):
        saying = DEFAULT_SAYING.decode()
        self.assertEqual(self.text(6, 1, 24 + len(saying)), " " * 24 + saying)
        self.assertEqual(self.colour(6, 25), ("green", False))
        self.assertEqual(self.text(7, 1, 80).strip(), "")
        self.assertEqual(self.text(8, 1, len(GOLDEN_QUOTE)), GOLDEN_QUOTE.decode())
        self.assertEqual(self.colour(8, 1), ("magenta", True))
        self.assertEqual(self.text(9, 1, 80).strip(), "")
        self.assertEqual(self.text(11, 1, 80).strip(), "")
        self.assertEqual(self.text(12, 1, 23), "Press (<─┘) To Continue")
        self.assertEqual(self.colour(12, 8), ("cyan", True))
        for row in range(13, 26):
            self.assertEqual(self.text(row, 1, 80).strip(), "", row)


if __name__ == "__main__":
    unittest.main()
