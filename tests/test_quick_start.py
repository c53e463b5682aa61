"""The README's quick start, run as written (as root): its commands make a
board whose screens are made by the board's own user, and the command the
cron file runs, run unattended as that user, makes them again.

What the commands name is put in this machine's terms: the board's
directories (/sbbs) in a scratch directory, the starter files
(/usr/share/tarnivello/) from the checkout's share/, and tarnivello is
the program under test. The board's user is made by the quick start's
own useradd line, under a name of the test's (in place of sbbs), and
removed at the end. The scheduling commands, which would copy the
examples into /etc, are not run; the cron file's command is, as cron
would run it. The examples themselves must fit the quick start: the
user it makes, the directory it fills and the directories it makes. The
saying it sets is the one the callers see, byte for byte in their code
page."""

import os
import re
import shlex
import shutil
import subprocess
import unittest

from harness import (DEFAULT_SAYING, IS_ROOT, OLD_ANSI, OLD_PLAIN, SOURCE_DIR, Scratch,
                     TemporaryAccount, ansi_quote, names_in, plain_quote, program)

README = SOURCE_DIR / "README.md"
CRON_FILE = SOURCE_DIR / "examples" / "tarnivello.cron"
STARTER = SOURCE_DIR / "share"
# The names the quick start and the examples use for the board.
BOARD_USER = "sbbs"
BOARD_ROOT = "/sbbs"
INSTALLED_STARTER = "/usr/share/tarnivello/"


def quick_start():
    """The text of the README's quick start, up to the next section."""
    found = re.search(r"^## Quick start\n(.*?)(?=^## |\Z)", README.read_text(), re.S | re.M)
    assert found, "README.md has no section headed 'Quick start'"
    return found.group(1)


def shell_blocks(text):
    return re.findall(r"^```sh\n(.*?)^```", text, re.S | re.M)


def cron_job():
    """The user and the command of the cron file's one job line, and the
    file's PATH."""
    lines = [line for line in CRON_FILE.read_text().splitlines()
             if line.strip() and not line.startswith("#")]
    settings = dict(line.split("=", 1) for line in lines if re.match(r"^[A-Z]+=", line))
    jobs = [line for line in lines if not re.match(r"^[A-Z]+=", line)]
    assert len(jobs) == 1, jobs
    fields = jobs[0].split(None, 6)
    return fields[5], fields[6], settings


class Board:
    """Puts the quick start's names into this machine's terms."""

    COMMAND = re.compile(r"(?<![\w/.-])tarnivello(?![\w/.-])")

    def __init__(self, root, user, program_path):
        self.root, self.user, self.program = root, user, program_path

    def __call__(self, command):
        command = command.replace(INSTALLED_STARTER, str(STARTER) + "/")
        command = command.replace(BOARD_ROOT, "\0")
        command = re.sub(r"\b%s\b" % BOARD_USER, self.user, command)
        command = command.replace("\0", self.root)
        return self.COMMAND.sub(self.program, command)

    def path(self, *names):
        return os.path.join(self.root, *names)


@unittest.skipUnless(IS_ROOT, "the quick start is run as root (it makes an account)")
@unittest.skipUnless(shutil.which("runuser"), "runuser is missing (util-linux)")
class QuickStart(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        program()  # skips without the program
        section = quick_start()
        blocks = shell_blocks(section)
        # Copying the examples into /etc would change this machine for good.
        self.schedule = [block for block in blocks if "/etc/" in block]
        set_up = [block for block in blocks if "/etc/" not in block]
        self.assertTrue(set_up, "the quick start has no set-up commands")
        self.assertTrue(self.schedule, "the quick start has no scheduling commands")
        self.lines = [line for block in set_up for line in block.splitlines()
                      if line.strip() and not line.lstrip().startswith("#")]
        scratch = Scratch(make_output_directory=False)
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch

    def make_account(self):
        """The board's user, made by the quick start's useradd line."""
        made = [line for line in self.lines if line.split()[0] == "useradd"]
        self.assertEqual(len(made), 1, made)
        words = shlex.split(made[0], comments=True)
        self.assertEqual(words[-1], BOARD_USER)
        placeholder = Board(self.scratch.join("board"), BOARD_USER, program())
        account = TemporaryAccount(useradd=[placeholder(word) for word in words[:-1]])
        self.addCleanup(account.remove)
        self.lines.remove(made[0])
        return account

    def assert_owned(self, path, account):
        status = os.stat(path)
        self.assertEqual((status.st_uid, status.st_gid), (account.uid, account.gid), path)

    def saying(self):
        """The saying the quick start sets, in code page 437 as the callers
        see it; the starter file's when it sets none."""
        said = [word.split("=", 1)[1] for line in self.lines
                for word in shlex.split(line, comments=True) if word.startswith("saying=")]
        self.assertLessEqual(len(said), 1, said)
        return said[0].encode("cp437") if said else DEFAULT_SAYING

    def assert_whole_screens(self, board, account):
        """Both screens in the output directory: the board's user's own,
        whole, with the saying set and the same quote, one of the starter
        list."""
        text = board.path("text")
        self.assertEqual(names_in(text), ["QUOTE.ANS", "QUOTE.ASC"])
        with open(os.path.join(text, "QUOTE.ANS"), "rb") as f:
            ans_quote = ansi_quote(f.read(), self.saying())
        with open(os.path.join(text, "QUOTE.ASC"), "rb") as f:
            asc_quote = plain_quote(f.read(), self.saying())
        self.assertEqual(ans_quote, asc_quote)
        self.assertIn(asc_quote, (STARTER / "QUOTES.BBS").read_bytes().split(b"\r\n"))
        for name in ("QUOTE.ANS", "QUOTE.ASC"):
            self.assert_owned(os.path.join(text, name), account)

    def test_commands_make_a_board_that_its_user_keeps_up(self):
        account = self.make_account()
        board = Board(self.scratch.join("board"), account.name, program())
        script = self.scratch.join("quick-start.sh")
        with open(script, "w") as f:
            f.write("\n".join(board(line) for line in self.lines) + "\n")
        done = subprocess.run(["sh", "-e", script], cwd=self.scratch.path,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, (done.stdout[-3000:], done.stderr[-3000:]))

        # The board's directories and starter files are its user's, and
        # only that user may write the directories (as a run asks).
        for directory in ("ctrl", "text"):
            self.assert_owned(board.path(directory), account)
            self.assertEqual(os.stat(board.path(directory)).st_mode & 0o022, 0, directory)
        for name in ("TN.CFG", "QUOTES.BBS"):
            self.assert_owned(board.path("ctrl", name), account)
        # The starter file's notes are kept after the values set.
        starter = (STARTER / "TN.CFG").read_bytes()
        with open(board.path("ctrl", "TN.CFG"), "rb") as f:
            settings = f.read()
        self.assertEqual(settings.split(b"\r\n")[13:], starter.split(b"\r\n")[13:])
        self.assert_whole_screens(board, account)

        # The schedule copies the cron file whose job runs next.
        self.assertTrue(any("examples/tarnivello.cron /etc/cron.d/" in block
                            for block in self.schedule), self.schedule)
        user, command, settings = cron_job()
        self.assertEqual(user, BOARD_USER)
        # The random wait, cut to none.
        command, waits = re.subn(r"shuf -i 0-\d+", "shuf -i 0-0", board(command))
        self.assertEqual(waits, 1, command)
        for name, old in (("QUOTE.ANS", OLD_ANSI), ("QUOTE.ASC", OLD_PLAIN)):
            with open(board.path("text", name), "wb") as f:
                f.write(old)
        as_user = [shutil.which("runuser"), "-u", account.name, "--"]
        cron = subprocess.run(as_user + [settings["SHELL"], "-c", command], cwd="/",
                              stdin=subprocess.DEVNULL, env={"PATH": settings["PATH"]},
                              capture_output=True, timeout=120)
        self.assertEqual((cron.returncode, cron.stdout, cron.stderr), (0, b"", b""))
        self.assert_whole_screens(board, account)


class ExamplesFitTheQuickStart(unittest.TestCase):
    """The scheduling examples run as the user the quick start makes, in
    the directory it fills, and the unit may write the directories it
    makes, no others."""

    def setUp(self):
        lines = [line for block in shell_blocks(quick_start()) for line in block.splitlines()]
        made = [shlex.split(line, comments=True) for line in lines
                if line.startswith("install -d")]
        self.assertEqual(len(made), 1, lines)
        self.directories = sorted(word for word in made[0][2:] if word.startswith(BOARD_ROOT))
        entered = [line.split()[1] for line in lines if line.startswith("cd ")]
        self.assertEqual(len(entered), 1, lines)
        self.entered = entered[0]
        self.assertIn(self.entered, self.directories)

    def test_taking_it_away_undoes_what_the_quick_start_did(self):
        found = re.search(r"^### Taking it away again\n(.*?)(?=^##|\Z)", quick_start(),
                          re.S | re.M)
        self.assertTrue(found, "the quick start has no section headed 'Taking it away again'")
        words = [shlex.split(line, comments=True)
                 for block in shell_blocks(found.group(1)) for line in block.splitlines()]
        removed = {word for line in words if line and line[0] == "rm" for word in line[1:]
                   if not word.startswith("-")}
        # What the schedule copied into /etc, by the names it copied them to.
        for block in shell_blocks(quick_start()):
            for line in block.splitlines():
                line = shlex.split(line, comments=True)
                if line and line[0] == "cp" and line[-1].startswith("/etc/"):
                    targets = [line[-1] + (os.path.basename(name) if line[-1].endswith("/")
                                           else "") for name in line[1:-1]]
                    for target in targets:
                        self.assertIn(target, removed)
        self.assertIn(BOARD_ROOT, removed)
        self.assertIn(["userdel", BOARD_USER], words)
        self.assertIn(["apt-get", "remove", "tarnivello"], words)
        self.assertIn(["systemctl", "daemon-reload"], words)

    def test_cron_job_runs_as_the_board_user_in_its_directory(self):
        user, command, _ = cron_job()
        self.assertEqual(user, BOARD_USER)
        self.assertIn("cd %s && tarnivello " % self.entered, command)

    def test_unit_runs_as_the_board_user_and_writes_its_directories(self):
        unit = dict(re.findall(r"^(\w+)=(.*)$", (SOURCE_DIR / "examples" /
                                                 "tarnivello.service").read_text(), re.M))
        self.assertEqual((unit["User"], unit["Group"]), (BOARD_USER, BOARD_USER))
        self.assertEqual(unit["WorkingDirectory"], self.entered)
        self.assertEqual(sorted(unit["ReadWritePaths"].split()), self.directories)


if __name__ == "__main__":
    unittest.main()
