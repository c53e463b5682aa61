"""Shared helpers for the end-to-end tests: a scratch directory holding
TN.CFG and QUOTES.BBS, one run of the built program in it (optionally under
a frozen clock), and the golden screen files."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent
GOLDEN_DIR = SOURCE_DIR / "src" / "generator" / "testdata"

DEFAULT_SAYING = b"Here is your quote of the day :"
DEFAULT_SLOTS = (1, 10, 12, 15, 2, 13, 15, 12, 11)
GOLDEN_QUOTE = b"Well begun is half done."
RESERVED_LINES = (b"Tarnivello settings", b"1.5")
OUTPUT_DIR = "screens"  # relative to the current directory of the run

DIRECTORY_PROMPT = (b"Enter the directory you would like Quote.A?? To Be Put \r\n"
                    b"(i.e. C:\\SBBS\\TXTFILES)\r\n")
SAYING_PROMPT = b"Please enter the saying to say: (i.e. Here is your quote of the day :)\r\n"

REPORT = re.compile(rb"\r\n(?P<message>[^\r\n]*) in line 0 of module .{8} "
                    rb"at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")


def golden(name):
    return (GOLDEN_DIR / name).read_bytes()


def banner_lines():
    """The three banner texts, as the program defines them."""
    header = (SOURCE_DIR / "src" / "generator" / "screen_text.hpp").read_text()
    texts = []
    for name in ("banner_title", "banner_author", "banner_maker"):
        found = re.search(r"%s\[\] = \"([^\"]*)\";" % name, header)
        texts.append(found.group(1).encode("ascii"))
    return texts


def settings_bytes(directory=OUTPUT_DIR.encode(), saying=DEFAULT_SAYING, slots=DEFAULT_SLOTS):
    """TN.CFG as the setup dialogue writes it."""
    lines = list(RESERVED_LINES) + [directory, saying] + [str(s).encode() for s in slots]
    return b"".join(line + b"\r\n" for line in lines)


def have_faketime():
    return shutil.which("faketime") is not None


def needs_faketime(test):
    return unittest.skipUnless(have_faketime(), "faketime is not installed")(test)


def program():
    path = os.environ.get("TARNIVELLO")
    if not path:
        raise unittest.SkipTest("TARNIVELLO is not set to the built program")
    return os.path.abspath(path)


class Result:
    def __init__(self, status, stdout, directory):
        self.status = status
        self.stdout = stdout
        self.directory = directory

    def file(self, name):
        path = self.directory / name
        return path.read_bytes() if path.exists() else None

    def screen(self, name):
        return self.file(Path(OUTPUT_DIR) / name)


class Scratch:
    """A scratch directory to run the program in; removed at the end."""

    def __init__(self):
        self._temp = tempfile.TemporaryDirectory(prefix="tn")
        self.directory = Path(self._temp.name)
        (self.directory / OUTPUT_DIR).mkdir()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._temp.cleanup()

    def write(self, name, data):
        (self.directory / name).write_bytes(data)

    def write_settings(self, data=None):
        self.write("TN.CFG", settings_bytes() if data is None else data)

    def write_quotes(self, lines, end=b"\r\n"):
        self.write("QUOTES.BBS", b"".join(line + end for line in lines))

    def run(self, stdin=b"", clock=None, timeout=60):
        """Runs the program with stdin and stdout redirected to files.
        clock freezes the time of day, e.g. "13:45:30.27"."""
        command = [program()]
        env = dict(os.environ, TZ="UTC")
        if clock is not None:
            command = ["faketime", "-f", "2026-01-02 " + clock] + command
            env["FAKETIME_NO_CACHE"] = "1"
            if os.environ.get("TARNIVELLO_SANITIZED", "").upper() in ("1", "TRUE", "ON"):
                # The preloaded clock comes before the sanitizer's run-time.
                env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
        stdin_path = self.directory / ".stdin"
        stdout_path = self.directory / ".stdout"
        stdin_path.write_bytes(stdin)
        with open(stdin_path, "rb") as given, open(stdout_path, "wb") as taken:
            status = subprocess.run(command, stdin=given, stdout=taken, cwd=self.directory,
                                    env=env, timeout=timeout).returncode
        stdout = stdout_path.read_bytes()
        stdin_path.unlink()
        stdout_path.unlink()
        return Result(status, stdout, self.directory)
