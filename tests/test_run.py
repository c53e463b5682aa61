"""Whole runs of the built program in a scratch directory."""

import unittest

import harness
from harness import DEFAULT_SAYING, GOLDEN_QUOTE, Scratch, golden


class FrozenClockRun(unittest.TestCase):
    # Three clock readings (first draws 0.956, 0.154 and 0.764) and the line
    # of five that each picks.
    READINGS = (("13:45:30.27", 4), ("09:30:15.50", 5), ("00:00:00.00", 3))

    @harness.needs_faketime
    def test_picked_line_gives_the_golden_screens(self):
        for clock, picked in self.READINGS:
            with self.subTest(clock=clock), Scratch() as scratch:
                lines = [b"Quote number %d" % n for n in range(1, 6)]
                lines[picked - 1] = GOLDEN_QUOTE
                scratch.write_settings()
                scratch.write_quotes(lines)
                result = scratch.run(clock=clock)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.screen("QUOTE.ANS"), golden("default_screen.ans"))
                self.assertEqual(result.screen("QUOTE.ASC"), golden("default_screen.asc"))

    @harness.needs_faketime
    def test_ten_lines_in_the_morning_give_line_one(self):
        with Scratch() as scratch:
            scratch.write_settings()
            scratch.write_quotes([b"Line %d" % n for n in range(1, 11)])
            result = scratch.run(clock="09:30:15.50")
            self.assertEqual(result.status, 0)
            plain = result.screen("QUOTE.ASC") or b""
            self.assertEqual(plain.split(b"\r\n")[7], b"Line 1")


class RedirectedRun(unittest.TestCase):
    def test_stdout_holds_the_banner_an_empty_line_and_done(self):
        with Scratch() as scratch:
            scratch.write_settings()
            scratch.write_quotes([GOLDEN_QUOTE])
            result = scratch.run()
            self.assertEqual(result.status, 0)
            expected = b"".join(line + b"\r\n" for line in harness.banner_lines())
            self.assertEqual(result.stdout, expected + b"\r\nDone!\r\n")

    def test_first_run_takes_the_answers_from_stdin(self):
        with Scratch() as scratch:
            # A list of one line always gives that line.
            scratch.write_quotes([GOLDEN_QUOTE])
            result = scratch.run(stdin=b"screens\r\n" + DEFAULT_SAYING + b"\r\n")
            self.assertEqual(result.status, 0)
            self.assertEqual(result.file("TN.CFG"), harness.settings_bytes())
            self.assertEqual(result.screen("QUOTE.ANS"), golden("default_screen.ans"))
            self.assertEqual(result.screen("QUOTE.ASC"), golden("default_screen.asc"))
            banner = b"".join(line + b"\r\n" for line in harness.banner_lines())
            self.assertEqual(result.stdout,
                             banner + harness.DIRECTORY_PROMPT + b"screens\r\n" +
                             harness.SAYING_PROMPT + DEFAULT_SAYING + b"\r\n\r\nDone!\r\n")

    def test_first_run_with_empty_stdin_ends_with_report_62(self):
        with Scratch() as scratch:
            scratch.write_quotes([GOLDEN_QUOTE])
            result = scratch.run(stdin=b"")
            self.assertEqual(result.status, 1)
            report = harness.REPORT.search(result.stdout)
            self.assertIsNotNone(report, result.stdout)
            self.assertEqual(report.group("message"), b"Input past end of file")
            self.assertTrue(result.stdout.endswith(report.group(0)), result.stdout)
            self.assertNotIn(b"Hit any key", result.stdout)
            self.assertIsNone(result.file("TN.CFG"))
            self.assertIsNone(result.screen("QUOTE.ANS"))


if __name__ == "__main__":
    unittest.main()
