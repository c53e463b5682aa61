"""What the end-to-end tests share: the built program, a scratch directory
holding TN.CFG, QUOTES.BBS and the output directory, runs of the program
in it, the failure report's form, and the golden screen files with the
checks that a screen file is one whole screen."""

import os
import re
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path


def _start_programs_with_default_signal_actions():
    """A signal that the tests were started with ignored (nohup, a script's
    background job, `trap '' INT`) or blocked would be so in every program
    they start, and a test that sends it would wait in vain. The tests pass
    over such a signal through a handler that does nothing, which no
    program they start inherits, and block none."""
    passed_over = {signal.SIGKILL, signal.SIGSTOP, signal.SIGPIPE, signal.SIGXFSZ,
                   signal.SIGSEGV, signal.SIGBUS, signal.SIGILL, signal.SIGFPE, signal.SIGTRAP,
                   signal.SIGSYS, signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU}
    touched = set()
    for number in signal.valid_signals():
        if number in passed_over:
            continue
        try:
            if signal.getsignal(number) == signal.SIG_IGN:
                signal.signal(number, signal.SIG_DFL if number == signal.SIGCHLD
                              else lambda *_: None)
        except (OSError, ValueError):
            continue  # kept by the C library
        touched.add(number)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, touched)


_start_programs_with_default_signal_actions()

SOURCE_DIR = Path(__file__).resolve().parent.parent
GOLDEN_DIR = SOURCE_DIR / "src" / "generator" / "testdata"

SANITIZED = os.environ.get("TARNIVELLO_SANITIZED", "").strip().lower() in (
    "1", "on", "true", "yes")
IS_ROOT = os.geteuid() == 0
NOBODY = 65534

CRLF = b"\r\n"
DEFAULT_SAYING = b"Here is your quote of the day :"
DEFAULT_SLOTS = (1, 10, 12, 15, 2, 13, 15, 12, 11)
GOLDEN_QUOTE = b"Well begun is half done."
RESERVED_LINES = (b"Tarnivello settings", b"1.5")
OUTPUT_DIR = "screens"  # relative to the current directory of the run
# Two answers for the setup dialogue: the output directory and a saying.
ANSWERS = OUTPUT_DIR.encode() + CRLF + b"Freshly typed saying" + CRLF

# Old screens that a run finds in the output directory, to tell apart from
# whole new ones.
OLD_ANSI, OLD_PLAIN = b"yesterday's ANSI screen\r\n", b"yesterday's plain screen\r\n"
# What every temporary name of a replacement starts with.
TEMPORARY_PREFIX = ".tarnivello-"
# The lock file a run makes in each directory it replaces files in, and
# leaves there.
LOCK_NAME = ".tarnivello.lock"
MARKS_NAME = ".tarnivello.marks"  # a long list's line marks, kept between runs


def give_to_nobody(path):
    """Makes a directory the unprivileged user's own, so that a run as that
    user may make files in it (a run refuses a directory that others may
    write)."""
    if IS_ROOT:
        os.chown(path, NOBODY, NOBODY)


class TemporaryAccount:
    """A system account made for one test and removed at its end (root
    only): its name, uid and gid (its own private group). useradd and
    groupadd lock /etc/passwd and /etc/group, so tests that run at once
    wait for each other's lock rather than fail. useradd, when given, is
    the command that makes it (its words without the name, which comes
    last), such as one a document tells an operator to run."""

    def __init__(self, prefix="tn", groups=(), useradd=None):
        import secrets
        self.name = "%s%s" % (prefix, secrets.token_hex(4))
        if useradd is None:
            useradd = (["useradd", "--system", "--no-create-home", "--user-group",
                        "--shell", "/usr/sbin/nologin"]
                       + (["--groups", ",".join(groups)] if groups else []))
        _account_command(list(useradd) + [self.name])
        import pwd
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def remove(self):
        _account_command(["userdel", self.name], missing_is_fine=True)
        import grp
        try:
            grp.getgrnam(self.name)
        except KeyError:
            return
        _account_command(["groupdel", self.name], missing_is_fine=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


class TemporaryGroup:
    """A system group made for one test, with the given members (account
    names), and removed at its end (root only): its name and gid."""

    def __init__(self, members=(), prefix="tng"):
        import secrets
        self.name = "%s%s" % (prefix, secrets.token_hex(4))
        command = ["groupadd", "--system"]
        if members:
            command += ["--users", ",".join(members)]
        _account_command(command + [self.name])
        import grp
        self.gid = grp.getgrnam(self.name).gr_gid

    def remove(self):
        _account_command(["groupdel", self.name], missing_is_fine=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


def _account_command(command, missing_is_fine=False):
    """Runs useradd, userdel, groupadd or groupdel, trying again while
    another test holds the account files' lock."""
    import time
    for attempt in range(100):
        done = subprocess.run(command, capture_output=True)
        if done.returncode == 0:
            return
        error = done.stderr.decode(errors="replace")
        if missing_is_fine and "does not exist" in error:
            return
        if "lock" not in error and "try again" not in error:
            break
        time.sleep(0.05 + 0.01 * attempt)
    raise AssertionError("%s failed (%d): %s" % (" ".join(command), done.returncode, error))


def hold_lock(directory):
    """Takes the lock a run takes in the directory, as another run would
    hold it; gives the descriptor, whose closing lets go of it."""
    import fcntl
    holder = os.open(os.path.join(directory, LOCK_NAME), os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.lockf(holder, fcntl.LOCK_EX)
    return holder


def snapshot(root):
    """Every entry under root with its bytes (None for a directory), but
    for the lock files that a run leaves where it replaces files."""
    entries = {}
    for directory, names, files in os.walk(root):
        for name in names + files:
            if name == LOCK_NAME:
                continue
            path = os.path.join(directory, name)
            data = Path(path).read_bytes() if os.path.isfile(path) else None
            entries[os.path.relpath(path, root)] = data
    return entries


def names_in(directory):
    """The names in a directory, but for the lock file and the kept marks."""
    return sorted(n for n in os.listdir(directory) if n not in (LOCK_NAME, MARKS_NAME))

DIRECTORY_PROMPT = (b"Enter the directory you would like Quote.A?? To Be Put \r\n"
                    b"(i.e. C:\\SBBS\\TXTFILES)\r\n")
SAYING_PROMPT = b"Please enter the saying to say: (i.e. Here is your quote of the day :)\r\n"
DONE = b"Done!"

_REPORT_FORM = rb"\r\n%s in line 0 of module TN       at address %s:[0-9A-F]{4}\r\n"
REPORT = re.compile(_REPORT_FORM % (rb"(?P<message>[^\r\n]+?)", rb"[0-9A-F]{4}"))


def report_pattern(message, segment=None):
    """The failure report of message (at segment, when given) as a regular
    expression over bytes."""
    return _REPORT_FORM % (re.escape(message),
                           re.escape(segment) if segment else rb"[0-9A-F]{4}")


def reports_in(stdout):
    """Every failure message reported on standard output, in order."""
    return [found.group("message") for found in REPORT.finditer(stdout)]


def program():
    """The built program's absolute path; skips the test when TARNIVELLO
    names none."""
    path = os.environ.get("TARNIVELLO")
    if not path:
        raise unittest.SkipTest("TARNIVELLO is not set to the built program")
    return os.path.abspath(path)


# The three banner texts the console shows above everything else.
BANNER_LINES = (b"Tarnivello version 1.5", b"By Ostravelin", b"The Velin Den BBS (212)555-0142")


def banner_lines():
    return list(BANNER_LINES)


def settings_bytes(directory=OUTPUT_DIR.encode(), saying=DEFAULT_SAYING, slots=DEFAULT_SLOTS):
    """TN.CFG as the setup dialogue writes it: thirteen CR LF lines."""
    lines = list(RESERVED_LINES) + [directory, saying] + [str(s).encode() for s in slots]
    return b"".join(line + CRLF for line in lines)


def quotes_bytes(lines, end=CRLF):
    return b"".join(line + end for line in lines)


def temporary_names(directory):
    """The temporary names of replacements in a directory."""
    return sorted(n for n in os.listdir(directory) if n.startswith(TEMPORARY_PREFIX))


def faketime_library():
    """libfaketime, where Debian puts it (a multiarch directory), or None.
    It is preloaded into the program rather than run through the faketime
    wrapper, which now and then fails to start when many start at once."""
    import glob
    for pattern in ("/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1",
                    "/usr/local/lib/faketime/libfaketime.so.1"):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    return None


def have_faketime():
    return faketime_library() is not None


def needs_faketime(test):
    return unittest.skipUnless(have_faketime(),
                               "libfaketime is not installed (Debian: faketime)")(test)


def run(cwd, stdin=b"", clock=None, as_nobody=False, preexec_fn=None, timeout=60, stdout=None,
        wrapper=None):
    """Runs the program in cwd. stdin is bytes to feed through a pipe, or a
    file object or descriptor (None: this process's own); stdout, when
    given, takes standard output in place of a pipe. clock freezes the time
    of day, e.g. "13:45:30.27". Gives (exit status, standard output bytes,
    standard error bytes)."""
    command = list(wrapper or []) + [program()]
    env = dict(os.environ, TZ="UTC")
    if clock is not None:
        # An absolute time stands still; only the program's clock is frozen,
        # not that of a wrapper or setpriv before it.
        env["LD_PRELOAD"] = " ".join(filter(None, (faketime_library(), env.get("LD_PRELOAD"))))
        env["FAKETIME"] = "2026-01-02 " + clock
        env["FAKETIME_ONLY_CMDS"] = os.path.basename(command[-1])
        # Only the clock: the times of files stay the kernel's, as the
        # racy rule of the kept line marks needs them.
        env["NO_FAKE_STAT"] = "1"
        if SANITIZED:
            # The preloaded clock comes before the sanitizer's run-time.
            env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
    if as_nobody and IS_ROOT:
        command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                   "--clear-groups"] + command
    feed = None
    if isinstance(stdin, bytes):
        feed, stdin = stdin, subprocess.PIPE
    process = subprocess.Popen(command, cwd=cwd, stdin=stdin, env=env,
                               stdout=subprocess.PIPE if stdout is None else stdout,
                               stderr=subprocess.PIPE, preexec_fn=preexec_fn)
    try:
        out, err = process.communicate(feed, timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise
    return process.returncode, out or b"", err or b""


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
    """A scratch directory holding TN.CFG and QUOTES.BBS when given and the
    output directory OUTPUT_DIR; removed again by cleanup() or at the end
    of a with block."""

    def __init__(self, settings=None, quotes=None, make_output_directory=True):
        self._temp = tempfile.TemporaryDirectory(prefix="tn")
        self.path = self._temp.name
        self.directory = Path(self.path)
        os.chmod(self.path, 0o755)  # an unprivileged run may go in
        if settings is not None:
            self.write("TN.CFG", settings)
        if quotes is not None:
            self.write("QUOTES.BBS", quotes)
        if make_output_directory:
            os.mkdir(self.output())

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()

    def cleanup(self):
        self._temp.cleanup()

    def join(self, *names):
        return os.path.join(self.path, *names)

    def output(self, *names):
        """A path in the output directory."""
        return self.join(OUTPUT_DIR, *names)

    def output_names(self):
        return names_in(self.output())

    def write(self, name, data):
        with open(self.join(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.join(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.join(name))

    def write_settings(self, data=None):
        self.write("TN.CFG", settings_bytes() if data is None else data)

    def write_quotes(self, lines, end=CRLF):
        self.write("QUOTES.BBS", quotes_bytes(lines, end))

    def write_old_screens(self):
        self.write(os.path.join(OUTPUT_DIR, "QUOTE.ANS"), OLD_ANSI)
        self.write(os.path.join(OUTPUT_DIR, "QUOTE.ASC"), OLD_PLAIN)

    def ans(self):
        return self.read(os.path.join(OUTPUT_DIR, "QUOTE.ANS"))

    def asc(self):
        return self.read(os.path.join(OUTPUT_DIR, "QUOTE.ASC"))

    def run(self, stdin=b"", clock=None, timeout=60):
        """Runs the program with standard input and output redirected to
        files; gives a Result."""
        stdin_path = self.directory / ".stdin"
        stdout_path = self.directory / ".stdout"
        stdin_path.write_bytes(stdin)
        with open(stdin_path, "rb") as given, open(stdout_path, "wb") as taken:
            status, _, _ = run(self.path, given, clock=clock, timeout=timeout, stdout=taken)
        stdout = stdout_path.read_bytes()
        stdin_path.unlink()
        stdout_path.unlink()
        return Result(status, stdout, self.directory)


# The golden screens, written by a run with the default settings and the
# golden quote, are the one copy of each screen's bytes.
ANSI_GOLDEN, PLAIN_GOLDEN = "default_screen.ans", "default_screen.asc"
SGR = re.compile(rb"\x1b\[[0-9;]*m")


def golden(name):
    return (GOLDEN_DIR / name).read_bytes()


def golden_with_quote(name, quote):
    """The golden screen with quote in place of the golden quote."""
    screen = golden(name)
    assert screen.count(GOLDEN_QUOTE + CRLF) == 1, name
    return screen.replace(GOLDEN_QUOTE + CRLF, quote + CRLF)


def centring(saying):
    return max(0, (80 - len(saying)) // 2)


def lines_of(data, count, what):
    """Splits a screen file into its CR LF lines; fails unless it holds
    exactly count lines and ends with a line end."""
    assert data.endswith(CRLF), "%s does not end with CR LF (%d bytes)" % (what, len(data))
    lines = data[:-2].split(CRLF)
    assert len(lines) == count, "%s holds %d lines, not %d" % (what, len(lines), count)
    return lines


def _quote_of(data, name, saying, bare):
    """Checks that data is the golden screen but for its saying, its quote
    and what bare() takes away from each line, and gives the quote."""
    expected = [bare(line) for line in lines_of(golden(name), golden(name).count(CRLF), name)]
    saying_at = expected.index(b" " * centring(DEFAULT_SAYING) + DEFAULT_SAYING)
    quote_at = expected.index(GOLDEN_QUOTE)
    expected[saying_at] = b" " * centring(saying) + saying
    lines = lines_of(data, len(expected), name)
    shown = [bare(line) for line in lines]
    assert shown[:quote_at] == expected[:quote_at], \
        "%s head differs: %r" % (name, shown[:quote_at])
    assert shown[quote_at + 1:] == expected[quote_at + 1:], \
        "%s tail differs: %r" % (name, shown[quote_at + 1:])
    return lines[quote_at]


def ansi_quote(data, saying=DEFAULT_SAYING):
    """Checks that data is one whole ANSI screen (colour escapes aside) and
    gives its quote."""
    quote = _quote_of(data, ANSI_GOLDEN, saying, lambda line: SGR.sub(b"", line))
    return quote[re.match(rb"(\x1b\[[0-9;]*m)?", quote).end():]


def plain_quote(data, saying=DEFAULT_SAYING):
    """Checks that data is one whole plain screen and gives its quote."""
    return _quote_of(data, PLAIN_GOLDEN, saying, lambda line: line)
