"""Whole runs on lists long enough for line marks (one every 65,536
lines): the second reading, started at the last mark at or before the
drawn line, must write the screens a reading from the top would."""

import shutil
import struct
import tempfile
import unittest
from pathlib import Path

import harness
from harness import Scratch

LINES = 140_000  # marks at lines 65,536 and 131,072


def single(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def line_index(clock, count):
    """The line index k a run at this clock draws for `count` lines: the
    seed from the time of day, one step of the generator."""
    hours, minutes, seconds, hundredths = clock
    reading = single((((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths) / 100.0)
    bits = struct.unpack("<Q", struct.pack("<d", reading))[0]
    word = ((bits >> 32) & 0xFFFF) ^ ((bits >> 48) & 0xFFFF)
    state = ((word << 8) * 16598013 + 12820163) % 16777216
    return state * count // 16777216


def clock_drawing(low, high, count):
    """A clock on whole seconds whose line index lies in [low, high]."""
    for hours in range(24):
        for minutes in range(60):
            for seconds in range(0, 60, 7):
                clock = (hours, minutes, seconds, 0)
                k = line_index(clock, count)
                if low <= k <= high:
                    return "%02d:%02d:%02d.%02d" % clock, k
    raise AssertionError("no clock draws a line from %d to %d" % (low, high))


def quote_of(result):
    return (result.screen("QUOTE.ASC") or b"").split(b"\r\n")[7]


class LongList(unittest.TestCase):
    # Where the drawn line lies: before the first mark, at the first mark
    # and just after it, between the marks, past the last one.
    WHERE = ((1, 65_535), (65_536, 65_536), (65_537, 65_600), (70_000, 131_071),
             (131_072, LINES - 1))

    def lines(self):
        return [b"quote number %d" % n for n in range(1, LINES + 1)]

    def check(self, lines, expected_of):
        with Scratch() as scratch:
            scratch.write_settings()
            scratch.write_quotes(lines)
            for low, high in self.WHERE:
                clock, k = clock_drawing(low, high, LINES)
                with self.subTest(clock=clock, k=k):
                    result = scratch.run(clock=clock)
                    self.assertEqual(result.status, 0)
                    self.assertEqual(quote_of(result), expected_of(k))

    @harness.needs_faketime
    def test_the_drawn_line_wherever_it_lies(self):
        self.check(self.lines(), lambda k: b"quote number %d" % k)

    @harness.needs_faketime
    @unittest.skipUnless(shutil.which("strace"), "strace is missing")
    @unittest.skipIf(harness.SANITIZED, "the leak checker does not work under ptrace")
    def test_past_a_mark_the_list_is_read_once_and_a_stretch(self):
        # The list's bytes read in all: once for the count, then from the
        # mark at line 131,072 to the drawn line near the end.
        with Scratch() as scratch, tempfile.TemporaryDirectory() as logs:
            scratch.write_settings()
            scratch.write_quotes(self.lines())
            size = (scratch.directory / "QUOTES.BBS").stat().st_size
            clock, k = clock_drawing(LINES - 2_000, LINES - 1, LINES)
            log = Path(logs) / "trace"
            result = harness.run(scratch.path, clock=clock,
                                 wrapper=["strace", "-f", "-e", "trace=read,pread64",
                                          "-e", "signal=none", "-o", str(log)])
            self.assertEqual(result[0], 0)
            list_bytes = 0
            for line in log.read_text().splitlines():
                if "QUOTES" in line or "= " not in line:
                    continue
                returned = line.rsplit("= ", 1)[1].split()[0]
                if ("read(" in line or "pread64(" in line) and returned.isdigit():
                    list_bytes += int(returned)
            self.assertGreater(list_bytes, size)
            self.assertLess(list_bytes, size + (LINES - 131_072) * 20 + 3 * 65_536)

    @harness.needs_faketime
    def test_a_marked_line_that_is_no_plain_one_is_read_from_the_top(self):
        # Line 65,536 holds a NUL (dropped when read) and line 131,072 an
        # LF alone (kept): neither mark can be taken, and the reading
        # starts at the top.
        lines = self.lines()
        lines[65_535] = b"quote\x00 number 65536"
        lines[131_071] = b"quote\n number 131072"
        shown = {65_536: b"quote number 65536", 131_072: b"quote\n number 131072"}
        self.check(lines, lambda k: shown.get(k, b"quote number %d" % k))


if __name__ == "__main__":
    unittest.main()
