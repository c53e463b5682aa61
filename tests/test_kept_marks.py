"""The line marks a run keeps beside the screens (.tarnivello.marks): a
second run over a long list, unchanged, counts from the last kept mark and
reads far less of it, writing the screens a run without them writes; a
kept file that another user could have written, that stands behind a
link, or that was kept in the same moment as the list changed is not
used, and is replaced by a rename, never written through."""

import os
import shutil
import stat
import tempfile
import time
import unittest
from pathlib import Path

import harness
from harness import IS_ROOT, MARKS_NAME, NOBODY, SANITIZED, Scratch

LINES = 300_000
CLOCK = "13:45:30.27"  # draws line 286,810 of 300,000: past the last mark


def lines(tag=b"quote"):
    return [tag + b" number %d" % n for n in range(1, LINES + 1)]


class KeptMarks(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.cleanup)
        self.scratch.write_settings()
        self.scratch.write_quotes(lines())
        self.kept = Path(self.scratch.output(MARKS_NAME))

    def run_once(self):
        result = self.scratch.run(clock=CLOCK)
        self.assertEqual(result.status, 0, result.stdout)
        return self.scratch.ans(), self.scratch.asc()

    def trust(self):
        """The kept file as if kept well after the list's last change (a
        test cannot wait the racy rule's 3 seconds every time)."""
        later = time.time() + 10
        os.utime(self.kept, (later, later), follow_symlinks=False)

    def kept_anew(self, before):
        """Whether the run kept its marks anew: a new file at the name."""
        after = os.lstat(self.kept)
        return (after.st_ino, after.st_mtime_ns) != (before.st_ino, before.st_mtime_ns)

    def screens_without_marks(self):
        os.unlink(self.kept)
        return self.run_once()

    @harness.needs_faketime
    def test_first_run_keeps_the_marks_for_the_user_alone(self):
        self.run_once()
        info = os.lstat(self.kept)
        self.assertTrue(stat.S_ISREG(info.st_mode))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertEqual(info.st_uid, os.geteuid())
        self.assertLess(info.st_size, 16 * 1024)
        self.assertEqual(harness.names_in(self.scratch.output()), ["QUOTE.ANS", "QUOTE.ASC"])
        self.assertEqual([n for n in os.listdir(self.scratch.output()) if n.startswith(".tarnivello-")], [])

    @harness.needs_faketime
    @unittest.skipUnless(shutil.which("strace"), "strace is missing")
    @unittest.skipIf(SANITIZED, "the leak checker does not work under ptrace")
    def test_second_run_reads_far_less_and_writes_the_same_screens(self):
        self.run_once()
        self.trust()
        before = os.lstat(self.kept)
        size = os.path.getsize(self.scratch.join("QUOTES.BBS"))
        with tempfile.TemporaryDirectory() as logs:
            log = Path(logs) / "trace"
            result = harness.run(self.scratch.path, clock=CLOCK,
                                 wrapper=["strace", "-f", "-e", "trace=read,pread64",
                                          "-e", "signal=none", "-o", str(log)])
            self.assertEqual(result[0], 0)
            read = 0
            for line in log.read_text().splitlines():
                if "= " not in line:
                    continue
                returned = line.rsplit("= ", 1)[1].split()[0]
                if returned.isdigit():
                    read += int(returned)
        # The count from line 262,144 to the end, the second reading from
        # there to line 286,810: about 38,000 and 25,000 lines of 20 bytes.
        self.assertLess(read, size // 3)
        self.assertFalse(self.kept_anew(before), "a run whose kept marks served keeps nothing")
        kept_screens = (self.scratch.ans(), self.scratch.asc())
        self.assertIn(b"quote number 286810", kept_screens[1])
        self.assertEqual(kept_screens, self.screens_without_marks())

    @harness.needs_faketime
    def test_the_list_rewritten_between_runs_gives_the_new_lists_pick(self):
        self.run_once()
        self.trust()
        self.scratch.write_quotes(lines(b"other"))
        ans, asc = self.run_once()
        self.assertIn(b"other number 286810", asc)
        self.assertEqual((ans, asc), self.screens_without_marks())

    @harness.needs_faketime
    def test_marks_kept_just_after_the_list_changed_are_not_used(self):
        # The list was written a moment before the first run kept its
        # marks: the second run reads it from the top and keeps them anew.
        self.run_once()
        before = os.lstat(self.kept)
        listed = os.stat(self.scratch.join("QUOTES.BBS"))
        self.assertLess(before.st_mtime_ns - listed.st_ctime_ns, 3 * 10**9)
        screens = self.run_once()
        self.assertTrue(self.kept_anew(before))
        self.assertEqual(screens, self.screens_without_marks())

    def spoiled(self, spoil):
        """A kept file, trusted but for what spoil does to it, is not used:
        the run reads the list from the top (it keeps its marks anew, by a
        rename over the name) and writes the screens a run without marks
        writes."""
        self.run_once()
        self.trust()
        spoil()
        before = os.lstat(self.kept)
        screens = self.run_once()
        self.assertTrue(self.kept_anew(before))
        after = os.lstat(self.kept)
        self.assertTrue(stat.S_ISREG(after.st_mode))
        self.assertEqual(stat.S_IMODE(after.st_mode), 0o600)
        self.assertEqual(after.st_uid, os.geteuid())
        self.assertEqual(after.st_nlink, 1)
        self.assertEqual(screens, self.screens_without_marks())

    @harness.needs_faketime
    def test_kept_file_behind_a_link_is_not_followed(self):
        elsewhere = Path(self.scratch.join("elsewhere.marks"))

        def link():
            shutil.copy2(self.kept, elsewhere)
            os.unlink(self.kept)
            os.symlink(elsewhere, self.kept)
            self.trust()

        held = None

        def spoil():
            nonlocal held
            link()
            held = elsewhere.read_bytes()

        self.spoiled(spoil)
        self.assertEqual(elsewhere.read_bytes(), held, "nothing is written through the link")

    @harness.needs_faketime
    def test_kept_file_with_a_second_link_is_not_used(self):
        other = Path(self.scratch.join("second.link"))
        self.spoiled(lambda: os.link(self.kept, other))
        self.assertEqual(os.stat(other).st_nlink, 1)

    @harness.needs_faketime
    def test_kept_file_others_may_write_is_not_used(self):
        for mode in (0o620, 0o602):
            with self.subTest(mode=oct(mode)):
                self.spoiled(lambda: os.chmod(self.kept, mode))

    @harness.needs_faketime
    @unittest.skipUnless(IS_ROOT, "only root can give a file away")
    def test_kept_file_of_another_user_is_not_used(self):
        self.spoiled(lambda: os.chown(self.kept, NOBODY, NOBODY))

    @harness.needs_faketime
    def test_kept_file_of_other_bytes_is_not_used(self):
        def corrupt():
            data = bytearray(self.kept.read_bytes())
            data[40] ^= 1
            self.kept.write_bytes(bytes(data))
            self.trust()

        self.spoiled(corrupt)


if __name__ == "__main__":
    unittest.main()
