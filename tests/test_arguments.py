"""The command line: --help and --version (-h, -V) answer on standard
output with status 0, a refused option, value or argument is named on
standard error with status 2, and none of them reads or writes a file."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import (OUTPUT_DIR, SANITIZED, SOURCE_DIR, Scratch, program, quotes_bytes,
                     settings_bytes)

VERSION = (SOURCE_DIR / "VERSION").read_text().strip()
HELP_START = b"Usage: tarnivello [OPTION]...\n"


def refusal(shown, why=b"unknown argument"):
    return (b"tarnivello: %s %s; try 'tarnivello --help' for more information\n"
            % (why, shown))


# arguments, exit status, standard output (a prefix for the help), standard error
FORMS = [
    (["--help"], 0, HELP_START, b""),
    (["-h"], 0, HELP_START, b""),
    (["--version"], 0, b"tarnivello %s\n" % VERSION.encode(), b""),
    (["-V"], 0, b"tarnivello %s\n" % VERSION.encode(), b""),
    (["--version", "--help"], 0, b"tarnivello %s\n" % VERSION.encode(), b""),
    (["--frob"], 2, b"", refusal(b'"--frob"', b"unknown option")),
    (["-"], 2, b"", refusal(b'"-"')),
    (["-x"], 2, b"", refusal(b'"-x"', b"unknown option")),
    (["-v", "--line=0"], 2, b"",
     b"tarnivello: --line: \"0\" is not a line number (1 or more); try 'tarnivello --help' "
     b"for more information\n"),
    ([""], 2, b"", refusal(b'""')),
    (["QUOTES.BBS"], 2, b"", refusal(b'"QUOTES.BBS"')),
    (["--help", "now"], 2, b"", refusal(b'"now"')),
    (["a\nb"], 2, b"", refusal(b'"a\\nb"')),
]


def snapshot(root):
    """Every entry under root with its bytes and modification time."""
    entries = {}
    for directory, names, files in os.walk(root):
        for name in names + files:
            path = os.path.join(directory, name)
            info = os.lstat(path)
            data = None
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    data = f.read()
            entries[os.path.relpath(path, root)] = (info.st_mode, info.st_mtime_ns, data)
    return entries


class ArgumentsTest(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program
        self.s = Scratch(settings_bytes(), quotes_bytes([b"A quote."]))
        self.addCleanup(self.s.cleanup)
        self.s.write(os.path.join(OUTPUT_DIR, "QUOTE.ANS"), b"old screen\r\n")

    def run_with(self, arguments, wrapper=()):
        return subprocess.run(list(wrapper) + [program()] + arguments, cwd=self.s.path,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def test_each_form_answers_with_its_status_and_touches_nothing(self):
        before = snapshot(self.s.path)
        for arguments, status, out, err in FORMS:
            with self.subTest(arguments=arguments):
                result = self.run_with(arguments)
                self.assertEqual(result.returncode, status)
                self.assertTrue(result.stdout.startswith(out), result.stdout)
                if not out.startswith(HELP_START):
                    self.assertEqual(result.stdout, out)
                self.assertEqual(result.stderr, err)
                self.assertEqual(snapshot(self.s.path), before)

    def test_help_is_short_and_names_the_exit_statuses(self):
        text = self.run_with(["--help"]).stdout.decode()
        self.assertLessEqual(len(text.splitlines()), 24)
        self.assertTrue(all(len(line) <= 80 for line in text.splitlines()))
        for word in ("--version", "TN.CFG", "QUOTES.BBS", "standard error", "--check",
                     "status 0 when nothing is found, else 1"):
            self.assertIn(word, text)
        self.assertRegex(text, r"0 done, 1 after a failure report, 2 for a usage error")

    @unittest.skipIf(SANITIZED, "the sanitizers' run-time reads files of its own")
    @unittest.skipUnless(shutil.which("strace"), "strace is missing")
    def test_no_file_is_looked_at(self):
        # Only the dynamic loader opens anything: the program itself asks
        # the file system for nothing, not even the current directory.
        loader = re.compile(r'"(/etc/ld\.so\.[^"]*|/(usr/)?lib(64|32|x32)?/[^"]*)"')
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "trace")
            for arguments, _, _, _ in FORMS:
                with self.subTest(arguments=arguments):
                    self.run_with(arguments, ["strace", "-f", "-qq", "-e", "trace=%file",
                                              "-o", log])
                    with open(log) as f:
                        calls = [re.sub(r"^\d+\s+", "", line) for line in f.read().splitlines()]
                    self.assertTrue(calls[0].startswith("execve("), calls[0])
                    for call in calls[1:]:
                        if re.match(r"\w+\(\d+, \"\"", call):
                            continue  # an open descriptor, no name
                        self.assertRegex(call, loader)


if __name__ == "__main__":
    unittest.main()
