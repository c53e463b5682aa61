"""Termination signals end the run at once wherever it waits: in the wait
for another run's lock (one the test holds), in a write to a FIFO at
QUOTE.ANS that is never read, in the setup dialogue. The run drops every
file it had open, restores the terminal and exits with 128 + n; Ctrl-C
typed outside line entry is SIGINT."""

import fcntl
import os
import shlex
import signal
import stat
import statistics
import subprocess
import time
import unittest

from harness import (hold_lock, OLD_ANSI, OLD_PLAIN, SANITIZED, Scratch, program, quotes_bytes,
                     settings_bytes, temporary_names)
from tmux_helpers import TmuxWindow, tmux_available

# How long a run is given to reach its endless wait before the signal.
SETTLE = 1.0 if SANITIZED else 0.3
# What "at once" means: the median of the cases (the promise), and any one
# case on a busy machine.
AT_ONCE, AT_WORST = 0.1, 2.0

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def held_lock(case):
    """The output directory's lock, held by the test as another run would
    hold it: the run waits for it (ten seconds, then it gives up)."""
    def prepare(s):
        holder = hold_lock(s.output())
        case.addCleanup(os.close, holder)
    return prepare


def full_fifo(case):
    """A FIFO at QUOTE.ANS that the test holds open and never reads, its
    buffer full: the run's write to it waits."""
    def prepare(s):
        os.remove(s.output("QUOTE.ANS"))
        os.mkfifo(s.output("QUOTE.ANS"))
        end = os.open(s.output("QUOTE.ANS"), os.O_RDWR | os.O_NONBLOCK)
        case.addCleanup(os.close, end)
        try:
            while True:
                os.write(end, b"x" * 4096)
        except BlockingIOError:
            pass
    return prepare


class SignalCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program
        self.waits = []

    def scratch(self):
        s = Scratch(settings_bytes(), quotes_bytes([b"A quote."]))
        self.addCleanup(s.cleanup)
        s.write_old_screens()
        return s

    def sources(self):
        return [("a lock another run holds", held_lock(self)),
                ("a FIFO at QUOTE.ANS", full_fifo(self))]

    def assert_files_kept(self, s, settings=settings_bytes()):
        if stat.S_ISFIFO(os.lstat(s.output("QUOTE.ANS")).st_mode):
            self.assertEqual(s.asc(), OLD_PLAIN)  # the FIFO stays, and is not read here
        else:
            self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))
        self.assertEqual(s.output_names(), ["QUOTE.ANS", "QUOTE.ASC"])
        if settings is None:
            self.assertFalse(s.exists("TN.CFG"))
        else:
            self.assertEqual(s.read("TN.CFG"), settings)
        self.assertEqual(temporary_names(s.path), [])

    def signal_and_time(self, process, signal_number):
        """Sends the signal once the run had time to settle; gives the exit
        status and how long the run took to end after the signal."""
        time.sleep(SETTLE)
        self.assertIsNone(process.poll(), "the run ended before the signal")
        sent = time.monotonic()
        process.send_signal(signal_number)
        status = process.wait(timeout=60)
        waited = time.monotonic() - sent
        self.waits.append(waited)
        return status, waited

    def assert_at_once(self):
        self.assertTrue(self.waits)
        self.assertLess(statistics.median(self.waits), AT_ONCE, self.waits)
        self.assertLess(max(self.waits), AT_WORST, self.waits)


class RedirectedRunTest(SignalCase):
    def start(self, s, stdin=subprocess.DEVNULL):
        return subprocess.Popen([program()], cwd=s.path, stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_a_run_held_at_a_lock_or_at_a_screen_that_waits(self):
        for name, prepare in self.sources():
            for signal_number in SIGNALS:
                with self.subTest(name, signal=signal_number.name):
                    s = self.scratch()
                    prepare(s)
                    status, waited = self.signal_and_time(self.start(s), signal_number)
                    self.assertEqual(status, 128 + signal_number, "%.3f s" % waited)
                    self.assert_files_kept(s)
        self.assert_at_once()

    def test_the_wait_for_another_runs_lock(self):
        s = self.scratch()
        holder = hold_lock(s.output())
        self.addCleanup(os.close, holder)
        for signal_number in SIGNALS:
            with self.subTest(signal=signal_number.name):
                status, _ = self.signal_and_time(self.start(s), signal_number)
                self.assertEqual(status, 128 + signal_number)
                self.assert_files_kept(s)
        self.assert_at_once()

    def test_the_dialogue_waiting_for_an_answer(self):
        # A first run whose answers come from a pipe that stays silent.
        for signal_number in SIGNALS:
            with self.subTest(signal=signal_number.name):
                s = self.scratch()
                os.remove(s.join("TN.CFG"))
                read_end, write_end = os.pipe()
                process = self.start(s, stdin=read_end)
                os.close(read_end)
                try:
                    status, _ = self.signal_and_time(process, signal_number)
                finally:
                    os.close(write_end)
                self.assertEqual(status, 128 + signal_number)
                self.assert_files_kept(s, settings=None)
        self.assert_at_once()


@unittest.skipUnless(tmux_available(), "tmux is not installed")
class TerminalRunTest(SignalCase):
    """The run in a terminal, waiting for a lock or stuck at its
    screen. Ctrl-C typed there (the terminal is not in line entry, so it
    sends SIGINT) and SIGTERM end it; the shell around it (bash, which goes
    on after a child that caught SIGINT) notes the status and the
    terminal's modes."""

    def run_in_window(self, s):
        script = ("stty -g > mode.before; %s; echo $? > status; stty -g > mode.after; "
                  "printf PROMPT; exec sleep 600" % shlex.quote(program()))
        window = TmuxWindow("bash -c %s" % shlex.quote(script), s.path)
        self.addCleanup(window.close)
        window.wait_for_text("Tarnivello version 1.5")
        time.sleep(SETTLE)
        self.assertFalse(s.exists("status"), "the run ended before the signal")
        return window

    def wait_for_status(self, s, sent):
        deadline = sent + 60
        # The shell makes the file before it writes the status into it.
        while not (s.exists("status") and s.read("status").strip()) and \
                time.monotonic() < deadline:
            time.sleep(0.002)
        self.waits.append(time.monotonic() - sent)
        return int(s.read("status").strip())

    def test_ctrl_c_and_sigterm_end_a_run_that_waits_or_is_stuck(self):
        for name, prepare in self.sources():
            for how in ("Ctrl-C", "SIGTERM"):
                with self.subTest(name, signal=how):
                    s = self.scratch()
                    prepare(s)
                    window = self.run_in_window(s)
                    sent = time.monotonic()
                    if how == "Ctrl-C":
                        window.send_keys("C-c")
                    else:
                        os.kill(window.child_pid(program()), signal.SIGTERM)
                    status = self.wait_for_status(s, sent)
                    self.assertEqual(status, 130 if how == "Ctrl-C" else 143)
                    window.wait_for_text("PROMPT")
                    self.assertEqual(s.read("mode.after"), s.read("mode.before"))
                    self.assert_files_kept(s)
        self.assert_at_once()


if __name__ == "__main__":
    unittest.main()
