"""Shared pieces of the end-to-end reliability tests: a scratch directory
with a settings file and a quote list, running the program in it, the
failure report's form and checks that a screen file is one whole screen."""

import os
import re
import shutil
import subprocess
import tempfile

BINARY = os.environ.get("TARNIVELLO", "")
SANITIZED = os.environ.get("TARNIVELLO_SANITIZED", "").strip().lower() not in (
    "", "0", "false", "off", "no")
IS_ROOT = os.geteuid() == 0
NOBODY = 65534

CRLF = b"\r\n"
ESC = b"\x1b"
DEFAULT_COLOURS = [b"1", b"10", b"12", b"15", b"2", b"13", b"15", b"12", b"11"]
SAYING = b"Here is your quote of the day :"
OUTPUT_DIRECTORY = b"OUT"
# Two answers for the setup dialogue: the output directory and the saying.
ANSWERS = b"OUT\r\nFreshly typed saying\r\n"

SETUP_PROMPT = b"Enter the directory you would like Quote.A?? To Be Put "
DONE = b"Done!"


def settings_bytes(directory=OUTPUT_DIRECTORY, saying=SAYING, colours=None):
    """TN.CFG as the setup dialogue writes it: thirteen CR LF lines."""
    lines = [b"Tarnivello settings", b"1.5", directory, saying]
    lines += DEFAULT_COLOURS if colours is None else colours
    return b"".join(line + CRLF for line in lines)


def quotes_bytes(lines):
    return b"".join(line + CRLF for line in lines)


def report_pattern(message, segment=None):
    """The failure report as a regular expression over bytes."""
    address = (re.escape(segment) if segment else rb"[0-9A-F]{4}") + rb":[0-9A-F]{4}"
    return (rb"\r\n" + re.escape(message) + rb" in line 0 of module TN       at address "
            + address + rb"\r\n")


def reports_in(stdout):
    """Every failure message reported on standard output, in order."""
    return re.findall(rb"\r\n(.+?) in line 0 of module TN {7}at address "
                      rb"[0-9A-F]{4}:[0-9A-F]{4}\r\n", stdout)


class Scratch:
    """A scratch directory holding TN.CFG, QUOTES.BBS and the output
    directory OUT; removed again by cleanup()."""

    def __init__(self, settings=None, quotes=None, make_output_directory=True):
        self.path = tempfile.mkdtemp(prefix="tn")
        os.chmod(self.path, 0o755)
        if settings is not None:
            self.write("TN.CFG", settings)
        if quotes is not None:
            self.write("QUOTES.BBS", quotes)
        if make_output_directory:
            os.mkdir(self.join("OUT"))

    def join(self, *names):
        return os.path.join(self.path, *names)

    def write(self, name, data):
        with open(self.join(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.join(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.join(name))

    def ans(self):
        return self.read(os.path.join("OUT", "QUOTE.ANS"))

    def asc(self):
        return self.read(os.path.join("OUT", "QUOTE.ASC"))

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


def run(cwd, stdin=b"", as_nobody=False, preexec_fn=None, timeout=60, stdout=None,
        wrapper=None):
    """Runs the program in cwd. stdin is bytes to feed, or a file object or
    descriptor; b"" feeds an empty standard input. Gives (exit status,
    standard output bytes, standard error bytes)."""
    command = list(wrapper or []) + [BINARY]
    if as_nobody and IS_ROOT:
        command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                   "--clear-groups"] + command
    feed = None
    if isinstance(stdin, bytes):
        feed, stdin = stdin, subprocess.PIPE
    process = subprocess.Popen(command, cwd=cwd, stdin=stdin,
                               stdout=subprocess.PIPE if stdout is None else stdout,
                               stderr=subprocess.PIPE, preexec_fn=preexec_fn)
    try:
        out, err = process.communicate(feed, timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise
    return process.returncode, out or b"", err or b""


SGR = re.compile(rb"\x1b\[[0-9;]*m")


def _box_lines():
    return [
        ESC + b"[2J" + ESC + b"[21C" + b"\xd5" + b"\xcd" * 22,
        ESC + b"[A" + ESC + b"[44C" + b"\xcd" * 13 + b"\xb8",
        ESC + b"[21C\xb3" + ESC + b"[9C" + b"Tarnivello! v1.5" + ESC + b"[10C",
        ESC + b"[A" + ESC + b"[57C\xb3",
        ESC + b"[21C\xb3" + ESC + b"[11C" + b"By Ostravelin" + ESC + b"[11C",
        ESC + b"[A" + ESC + b"[57C\xb3",
        ESC + b"[21C\xd4" + b"\xcd" * 31,
        ESC + b"[A" + ESC + b"[53C" + b"\xcd" * 4 + b"\xbe",
    ]


def centring(saying):
    return max(0, (80 - len(saying)) // 2)


def lines_of(data, count, what):
    """Splits a screen file into its CR LF lines; fails unless it holds
    exactly count lines and ends with a line end."""
    assert data.endswith(CRLF), "%s does not end with CR LF (%d bytes)" % (what, len(data))
    lines = data[:-2].split(CRLF)
    assert len(lines) == count, "%s holds %d lines, not %d" % (what, len(lines), count)
    return lines


def ansi_quote(data, saying=SAYING):
    """Checks that data is one whole ANSI screen (colour escapes aside) and
    gives its quote."""
    lines = lines_of(data, 16, "QUOTE.ANS")
    bare = [SGR.sub(b"", line) for line in lines]
    rule = b"\xc4" * 72
    expected = _box_lines() + [rule, b" " * centring(saying) + saying, b""]
    assert bare[:11] == expected, "QUOTE.ANS head differs: %r" % bare[:11]
    assert bare[12:] == [b"", rule, b"", b"Press (<\xc4\xd9) To Continue \x01"], \
        "QUOTE.ANS tail differs: %r" % bare[12:]
    quote = lines[11]
    match = re.match(rb"(\x1b\[[0-9;]*m)?", quote)
    return quote[match.end():]


def plain_quote(data, saying=SAYING):
    """Checks that data is one whole plain screen and gives its quote."""
    lines = lines_of(data, 11, "QUOTE.ASC")
    blanks = b" " * 21
    expected_head = [
        blanks + b"\xd5" + b"\xcd" * 35 + b"\xb8",
        blanks + b"\xb3" + b" " * 10 + b"Tarnivello! v1.5" + b" " * 9 + b"\xb3",
        blanks + b"\xb3" + b" " * 11 + b"By Ostravelin" + b" " * 11 + b"\xb3",
        blanks + b"\xd4" + b"\xcd" * 35 + b"\xbe",
        b"\xc4" * 78,
        b" " * centring(saying) + saying,
        b"",
    ]
    assert lines[:7] == expected_head, "QUOTE.ASC head differs: %r" % lines[:7]
    assert lines[8:] == [b"", b"\xc4" * 78, b"Press (<\xc4\xd9) To Continue \x01"], \
        "QUOTE.ASC tail differs: %r" % lines[8:]
    return lines[7]


def default_ansi_screen(quote, saying=SAYING):
    """QUOTE.ANS byte for byte with the default colour slots."""
    blue, title, author = ESC + b"[0;34m", ESC + b"[0;1;32m", ESC + b"[0;1;31m"
    white, reset = ESC + b"[0;1m", ESC + b"[0m"
    box = _box_lines()
    lines = [
        ESC + b"[2J" + blue + box[0][len(ESC + b"[2J"):],
        box[1],
        ESC + b"[21C\xb3" + ESC + b"[9C" + reset + title + b"Tarnivello! v1.5" + ESC + b"[10C",
        blue + box[3],
        ESC + b"[21C\xb3" + author + ESC + b"[11C" + b"By Ostravelin" + ESC + b"[11C",
        blue + box[5],
        box[6],
        box[7],
        white + b"\xc4" * 72 + reset,
        b" " * centring(saying) + ESC + b"[0;32m" + saying,
        b"",
        ESC + b"[0;1;35m" + quote,
        b"",
        white + b"\xc4" * 72 + reset,
        b"",
        author + b"Press (" + ESC + b"[0;1;36m" + b"<\xc4\xd9" + author
        + b") To Continue \x01",
    ]
    return b"".join(line + CRLF for line in lines)
