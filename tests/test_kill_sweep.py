"""Runs ended at spread moments, by kill -9 and by SIGTERM: a run on a
quote list of a million lines, and a first run whose setup dialogue writes
TN.CFG. Whenever the run ends, every file is byte for byte the old one or
a whole new one. SIGTERM leaves no temporary name and never one screen new
and the other old; kill -9 may leave one temporary name, in the moment
between naming a replacement and renaming it, which the next run removes.
The moments are reckoned from how long a run takes; since a busy machine
moves a run's end, the sweep goes on until it has counted enough runs
ended before the end and enough after it, not for a time."""

import os
import random
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import (ANSWERS, OLD_ANSI, OLD_PLAIN, SANITIZED, Scratch, ansi_quote,
                     plain_quote, program, quotes_bytes, settings_bytes, temporary_names)

# A sanitized build reads a list some fifteen times slower; there the run
# is made as long as a plain build's by a tenth of the list.
LINES = 100_000 if SANITIZED else 1_000_000
SPREAD_KILLS = 500    # spread over the whole run and a little past its end
FOCUSED_KILLS = 100   # around the end, where the screens are written and committed
DIALOGUE_KILLS = 500
WORKERS = 6
# While fewer than a twentieth of the moments fell on one side of the
# run's end, rounds of this many more go to that side, up to this many.
ROUND_KILLS = 60
MOST_ROUNDS = 10
NEW_SETTINGS = settings_bytes(saying=b"Freshly typed saying")
DIALOGUE_QUOTES = [b"A stitch in time saves nine.", b"Well begun is half done."]
QUOTE = re.compile(rb"Quote (\d{7}): (x*)")


def quote_line(number):
    return b"Quote %07d: " % number + b"x" * (number % 97)


def is_list_quote(quote):
    found = QUOTE.fullmatch(quote)
    return bool(found) and len(found.group(2)) == int(found.group(1)) % 97


def put(path, data):
    """Writes a file whole, the way a careful tool does."""
    with open(path + ".new", "wb") as f:
        f.write(data)
    os.replace(path + ".new", path)


class Trial:
    """One run ended at a moment; what it left."""

    def __init__(self, status, ansi, plain, settings, temporary):
        self.status, self.ansi, self.plain = status, ansi, plain
        self.settings, self.temporary = settings, temporary


class SweepCase(unittest.TestCase):
    # The statuses of a run that nothing ends early.
    END_STATUSES = {0}

    def setUp(self):
        program()  # skips without the program

    def run_once(self, directory, stdin_path=None):
        with open(stdin_path or os.devnull, "rb") as stdin:
            started = time.monotonic()
            status = subprocess.run([program()], cwd=directory, stdin=stdin,
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL).returncode
            self.assertIn(status, self.END_STATUSES)
            return time.monotonic() - started

    def ended_at(self, s, moment, signal_number, stdin_path=None):
        with open(stdin_path or os.devnull, "rb") as stdin:
            started = time.monotonic()
            process = subprocess.Popen([program()], cwd=s.path, stdin=stdin,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            pause = started + moment - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            process.send_signal(signal_number)
            status = process.wait(timeout=120)
        settings = s.read("TN.CFG") if s.exists("TN.CFG") else None
        temporary = temporary_names(s.path) + temporary_names(s.output())
        return Trial(status, s.ans(), s.asc(), settings, temporary)

    def whole_run(self, directories, stdin_paths):
        """How long a whole run takes while the other workers run too: the
        median of one run in every directory at once, twice."""
        with ThreadPoolExecutor(len(directories)) as pool:
            times = list(pool.map(self.run_once, [s.path for s in directories] * 2,
                                  stdin_paths * 2))
        return statistics.median(times)

    def sweep(self, directories, moments, take):
        """Runs take(directory, moment) for every moment, a worker per
        directory; gives every Trial."""
        shares = [moments[i::len(directories)] for i in range(len(directories))]

        def work(index):
            return [take(directories[index], moment) for moment in shares[index]]

        with ThreadPoolExecutor(len(directories)) as pool:
            return [trial for trials in pool.map(work, range(len(directories)))
                    for trial in trials]

    def spread(self, length, count, rng, start=0.0):
        """count moments, one in each of count equal parts of [start, start + length)."""
        return [start + length * (i + rng.random()) / count for i in range(count)]

    def sweep_both_sides(self, directories, moments, take, after_the_end, measure, rng):
        """Runs take at every moment, then counts the trials that came after
        the run's end (after_the_end tells them) and those before it. The
        moments were reckoned from how long a run took before the sweep,
        and a machine whose load changes meanwhile moves the end: while
        either side has no more than a twentieth of the moments, a round of
        further moments goes to that side, reckoned from how long a run
        takes now (measure gives it). Gives every Trial and how many
        rounds were added."""
        trials = self.sweep(directories, moments, take)
        floor = len(moments) // 20
        for rounds in range(MOST_ROUNDS + 1):
            late = sum(1 for trial in trials if after_the_end(trial))
            if rounds == MOST_ROUNDS or (late > floor and len(trials) - late > floor):
                return trials, rounds
            whole = measure()
            more = (self.spread(whole * 0.6, ROUND_KILLS, rng, start=whole * 0.9)
                    if late <= floor else self.spread(whole * 0.8, ROUND_KILLS, rng))
            trials += self.sweep(directories, more, take)

    def check_statuses(self, trials, signal_number):
        # -n: before the handler was set
        allowed = self.END_STATUSES | {128 + signal_number, -signal_number}
        if signal_number == signal.SIGKILL:
            allowed = self.END_STATUSES | {-signal_number}
        self.assertEqual({t.status for t in trials} - allowed, set())

    def summarise(self, trials, what, rounds, **counts):
        left = len({name for t in trials for name in t.temporary})
        print("\n%s: %d runs ended by %s (%d rounds added); %s; %d temporary names left"
              % (type(self).__name__, len(trials), what, rounds,
                 ", ".join("%s %d" % (name.replace("_", " "), n) for name, n in counts.items()),
                 left), file=sys.stderr)

    def check_temporary(self, trials, signal_number):
        for trial in trials:
            if signal_number == signal.SIGKILL:
                # A new screen not committed yet, or the old screens that
                # the commits keep until both have taken their names.
                self.assertLessEqual(len(trial.temporary), 2, trial.temporary)
            else:
                self.assertEqual(trial.temporary, [])


class LongRunSweepTest(SweepCase):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="tnsweep")
        cls.quotes = os.path.join(cls.shared.name, "QUOTES.BBS")
        with open(cls.quotes, "wb") as f:
            f.write(quotes_bytes(quote_line(n) for n in range(LINES)))

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def directories(self):
        made = []
        for _ in range(WORKERS):
            s = Scratch(settings_bytes(), None)
            self.addCleanup(s.cleanup)
            os.symlink(self.quotes, s.join("QUOTES.BBS"))
            s.write_old_screens()
            made.append(s)
        return made

    def take(self, signal_number):
        def trial_in(s, moment):
            trial = self.ended_at(s, moment, signal_number)
            if trial.ansi != OLD_ANSI or trial.plain != OLD_PLAIN:
                s.write_old_screens()
            return trial
        return trial_in

    def check_screens(self, trials, signal_number):
        new = mixed = 0
        for trial in trials:
            ansi_new, plain_new = trial.ansi != OLD_ANSI, trial.plain != OLD_PLAIN
            if ansi_new:
                self.assertTrue(is_list_quote(ansi_quote(trial.ansi)))
            if plain_new:
                self.assertTrue(is_list_quote(plain_quote(trial.plain)))
            if ansi_new and plain_new:
                self.assertEqual(ansi_quote(trial.ansi), plain_quote(trial.plain))
                new += 1
            elif ansi_new != plain_new:
                # Only a kill between the two renames parts a pair.
                self.assertEqual(signal_number, signal.SIGKILL)
                mixed += 1
            self.assertEqual(trial.settings, settings_bytes())
        return new, mixed

    def run_sweep(self, signal_number):
        directories = self.directories()

        def measure():
            whole = self.whole_run(directories, [None] * len(directories))
            for s in directories:
                s.write_old_screens()
            return whole

        whole = measure()
        rng = random.Random(int(signal_number))
        moments = (self.spread(whole * 1.2, SPREAD_KILLS, rng) +
                   self.spread(whole * 0.3, FOCUSED_KILLS, rng, start=whole * 0.85))
        rng.shuffle(moments)
        trials, rounds = self.sweep_both_sides(
            directories, moments, self.take(signal_number),
            lambda trial: trial.ansi != OLD_ANSI and trial.plain != OLD_PLAIN, measure, rng)
        self.assertGreaterEqual(len(trials), SPREAD_KILLS + FOCUSED_KILLS)
        self.check_statuses(trials, signal_number)
        self.check_temporary(trials, signal_number)
        new, mixed = self.check_screens(trials, signal_number)
        self.summarise(trials, signal.Signals(signal_number).name, rounds,
                       with_new_screens=new, with_one_new_screen=mixed)
        # The moments reach from before the screens were opened to after
        # the end of the run.
        floor = len(moments) // 20
        self.assertGreater(new, floor)
        self.assertGreater(len(trials) - new, floor)
        # The next whole run removes whatever a killed run left.
        for s in directories:
            self.run_once(s.path)
            self.assertEqual(temporary_names(s.output()), [])
            self.assertEqual(s.output_names(), ["QUOTE.ANS", "QUOTE.ASC"])

    def test_kill_9_at_spread_moments(self):
        self.run_sweep(signal.SIGKILL)

    def test_sigterm_at_spread_moments(self):
        self.run_sweep(signal.SIGTERM)


class DialogueSweepTest(SweepCase):
    """A first run (no TN.CFG) and one whose TN.CFG ends early (so the
    dialogue replaces it), the answers from a file."""

    OLD_SETTINGS = (None, settings_bytes()[:-4])
    # The TN.CFG cut short fails its read; after the dialogue the read run
    # again finds its channel closed, and the run ends with that report.
    END_STATUSES = {0, 1}

    def directories(self):
        made = []
        for index in range(WORKERS):
            s = Scratch(self.OLD_SETTINGS[index % 2], quotes_bytes(DIALOGUE_QUOTES))
            self.addCleanup(s.cleanup)
            s.write_old_screens()
            s.answers = s.join("ANSWERS")
            s.old_settings = self.OLD_SETTINGS[index % 2]
            s.write("ANSWERS", ANSWERS)
            made.append(s)
        return made

    def restore(self, s):
        if s.old_settings is None:
            if s.exists("TN.CFG"):
                os.remove(s.join("TN.CFG"))
        else:
            put(s.join("TN.CFG"), s.old_settings)
        s.write_old_screens()

    def take(self, signal_number):
        def trial_in(s, moment):
            trial = self.ended_at(s, moment, signal_number, s.answers)
            trial.old_settings = s.old_settings
            self.restore(s)
            return trial
        return trial_in

    def run_sweep(self, signal_number):
        directories = self.directories()

        def measure():
            whole = self.whole_run(directories, [s.answers for s in directories])
            for s in directories:
                self.restore(s)
            return whole

        whole = measure()
        rng = random.Random(int(signal_number) + 1)
        moments = self.spread(whole * 1.2, DIALOGUE_KILLS, rng)
        rng.shuffle(moments)
        trials, rounds = self.sweep_both_sides(
            directories, moments, self.take(signal_number),
            lambda trial: trial.settings == NEW_SETTINGS, measure, rng)
        self.check_statuses(trials, signal_number)
        self.check_temporary(trials, signal_number)
        rewritten = 0
        for trial in trials:
            self.assertIn(trial.settings, (trial.old_settings, NEW_SETTINGS))
            rewritten += trial.settings == NEW_SETTINGS
            for data, old, whole_screen in ((trial.ansi, OLD_ANSI, ansi_quote),
                                            (trial.plain, OLD_PLAIN, plain_quote)):
                if data != old:
                    self.assertIn(whole_screen(data, b"Freshly typed saying"), DIALOGUE_QUOTES)
        self.summarise(trials, signal.Signals(signal_number).name, rounds,
                       with_new_settings=rewritten)
        floor = len(moments) // 20
        self.assertGreater(rewritten, floor)
        self.assertGreater(len(trials) - rewritten, floor)
        for s in directories:
            self.run_once(s.path, s.answers)
            self.assertEqual(temporary_names(s.path), [])
            self.assertEqual(temporary_names(s.output()), [])

    def test_kill_9_at_spread_moments(self):
        self.run_sweep(signal.SIGKILL)

    def test_sigterm_at_spread_moments(self):
        self.run_sweep(signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
