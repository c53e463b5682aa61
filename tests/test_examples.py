"""The scheduling examples in examples/, as an operator would use them: the
systemd service and timer pass `systemd-analyze verify` with the program
installed either way (/usr/bin or /usr/local/bin); the service runs as the
board's user in a sandbox that `systemd-analyze security` rates safe, in
the shipped form and in the form for a board under /home, and the program
runs inside that sandbox where systemd is running; the cron line runs as
written, silencing standard output only and spreading the start, and a
run that would warn keeps the old screens."""

import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import (DONE, IS_ROOT, NOBODY, OLD_ANSI, OLD_PLAIN, SOURCE_DIR, Scratch, program,
                     quotes_bytes, settings_bytes)

EXAMPLES = SOURCE_DIR / "examples"
SYSTEM_UNITS = next((path for path in ("/usr/lib/systemd/system", "/lib/systemd/system")
                     if os.path.isdir(path)), None)
# systemd-analyze security's overall exposure (0 to 10) that the shipped
# service must stay within.
EXPOSURE_GOAL = 2.0
# The options of an unattended run: no first-run questions, and a run that
# would warn fails and keeps the screens.
UNATTENDED = ("--no-setup", "--strict")
UNATTENDED_OPTIONS = " ".join(UNATTENDED)


def unit_lines(text):
    """The (key, value) lines of a unit, comments left out, in order (a key
    may come more than once)."""
    pairs = []
    for line in text.splitlines():
        if "=" in line and not line.startswith(("#", ";", "[")):
            key, value = line.split("=", 1)
            pairs.append((key.strip(), value.strip()))
    return pairs


def unit_settings(name):
    """The Key=value lines of a unit file, comments left out (the last one
    of a key)."""
    return dict(unit_lines((EXAMPLES / name).read_text()))


def seconds(span):
    """A systemd time span such as 15min or 90s, in seconds."""
    units = {"s": 1, "sec": 1, "min": 60, "m": 60, "h": 3600}
    found = re.fullmatch(r"(\d+)\s*([a-z]*)", span)
    return int(found.group(1)) * units[found.group(2) or "s"]


def home_form(text):
    """The service as its comment tells a board under /home to change it:
    ProtectHome=yes becomes the commented ProtectHome= and BindPaths= lines,
    ReadWritePaths= goes, and /sbbs/ becomes /home/sbbs/."""
    told = re.findall(r"^#\s+((?:ProtectHome|BindPaths)=.*)$", text, re.M)
    assert len(told) == 2, told
    text = text.replace("ProtectHome=yes\n", "\n".join(told) + "\n")
    text = re.sub(r"^ReadWritePaths=.*\n", "", text, flags=re.M)
    return re.sub(r"^(WorkingDirectory=)/sbbs/", r"\1/home/sbbs/", text, flags=re.M)


def program_takes(option):
    """Whether the built program lists an option in its --help."""
    with Scratch() as s:
        shown = subprocess.run([program(), "--help"], cwd=s.path, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60).stdout
    return option.encode() in shown


def systemd_running():
    """Why the program cannot be run by systemd here, or None."""
    if not os.path.isdir("/run/systemd/system"):
        return "systemd is not running as PID 1 here (no /run/systemd/system)"
    if not IS_ROOT:
        return "starting a unit as another user needs root"
    if not shutil.which("systemd-run"):
        return "systemd-run is missing"
    return None


class SystemdExamples(unittest.TestCase):
    def test_service_keeps_standard_error_and_silences_standard_output(self):
        service = unit_settings("tarnivello.service")
        self.assertEqual(service["Type"], "oneshot")
        # Found on either install; no first-run questions.
        self.assertEqual(service["ExecStart"], "tarnivello " + UNATTENDED_OPTIONS)
        self.assertEqual(service["StandardOutput"], "null")
        self.assertEqual(service["StandardError"], "journal")

    def test_service_runs_as_the_board_user_within_a_time_limit(self):
        text = (EXAMPLES / "tarnivello.service").read_text()
        service = unit_settings("tarnivello.service")
        for key in ("User", "Group"):
            with self.subTest(key=key):
                self.assertNotIn(service[key], ("", "root", "0"))
        # A user of its own, not a dynamic one: the screens belong to the board.
        self.assertNotIn("DynamicUser", service)
        self.assertTrue(service["WorkingDirectory"].startswith("/"))
        # The two directories written: the working one and the output one.
        written = service["ReadWritePaths"].split()
        self.assertEqual(len(written), 2)
        self.assertIn(service["WorkingDirectory"], written)
        # The comment tells the operator to change the placeholders.
        for key in ("User=", "Group=", "WorkingDirectory=", "ReadWritePaths="):
            self.assertRegex(text, r"(?s)^#.*%s.*\n\[Unit\]" % re.escape(key))
        limit = seconds(service["TimeoutStartSec"])
        self.assertGreaterEqual(limit, 30)
        self.assertLess(limit, 24 * 3600)
        self.assertEqual(service["UMask"], "0022")

    def test_sandbox_settings(self):
        pairs = unit_lines((EXAMPLES / "tarnivello.service").read_text())
        service = dict(pairs)
        for key, value in (("NoNewPrivileges", "yes"), ("ProtectSystem", "strict"),
                           ("PrivateTmp", "yes"), ("PrivateDevices", "yes"),
                           ("PrivateNetwork", "yes"), ("RestrictAddressFamilies", "none"),
                           ("CapabilityBoundingSet", ""), ("SystemCallErrorNumber", "EPERM")):
            with self.subTest(key=key):
                self.assertEqual(service.get(key), value)
        # Other users stay visible: a replaced screen keeps its owner.
        self.assertNotIn("PrivateUsers", service)
        filters = [value for key, value in pairs if key == "SystemCallFilter"]
        self.assertEqual(filters[0], "@system-service")
        for denied in filters[1:]:
            self.assertTrue(denied.startswith("~"))
            for kept in ("@chown", "@privileged", "@system-service", "@file-system",
                         "@sync", "@signal"):
                self.assertNotIn(kept, denied.split())

    def analyze(self, *arguments):
        return subprocess.run(["systemd-analyze"] + list(arguments), capture_output=True,
                              text=True, timeout=120)

    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is missing")
    def test_service_is_rated_safe_in_either_form(self):
        shipped = (EXAMPLES / "tarnivello.service").read_text()
        for form, text in (("shipped", shipped), ("/home", home_form(shipped))):
            with self.subTest(form=form), tempfile.TemporaryDirectory() as units:
                path = os.path.join(units, "tarnivello.service")
                pathlib.Path(path).write_text(text)
                result = self.analyze("security", "--offline=true", "--no-pager", path)
                found = re.search(r"Overall exposure level for tarnivello\.service: "
                                  r"(\d+\.\d+)", result.stdout)
                self.assertTrue(found, result.stdout + result.stderr)
                self.assertLessEqual(float(found.group(1)), EXPOSURE_GOAL, result.stdout)
                # The figure as a threshold too (tenths), as a script would check it.
                limited = self.analyze("security", "--offline=true", "--no-pager",
                                       "--threshold=%d" % (EXPOSURE_GOAL * 10), path)
                self.assertEqual(limited.returncode, 0, limited.stdout + limited.stderr)

    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is missing")
    @unittest.skipUnless(SYSTEM_UNITS, "no systemd units to verify against")
    def test_units_verify_with_either_install(self):
        shipped = (EXAMPLES / "tarnivello.service").read_text()
        cases = [("usr/bin", shipped), ("usr/local/bin", shipped), (None, shipped),
                 ("usr/bin", home_form(shipped))]
        for place, service in cases:
            form = "/home" if service != shipped else "shipped"
            with self.subTest(installed=place, form=form), \
                    tempfile.TemporaryDirectory() as root:
                shutil.copytree(SYSTEM_UNITS, os.path.join(root, "usr/lib/systemd/system"),
                                symlinks=True)
                units = os.path.join(root, "etc/systemd/system")
                os.makedirs(units)
                pathlib.Path(units, "tarnivello.service").write_text(service)
                shutil.copy(EXAMPLES / "tarnivello.timer", units)
                if place:
                    os.makedirs(os.path.join(root, place))
                    shutil.copy(program(), os.path.join(root, place, "tarnivello"))
                result = self.analyze("verify", "--root=" + root, "--man=no",
                                      "/etc/systemd/system/tarnivello.service",
                                      "/etc/systemd/system/tarnivello.timer")
                if place:
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0, "", ""))
                else:
                    # Not installed: the check does look for the program.
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("tarnivello is not executable", result.stderr)

    def sandboxed_run(self, board, home):
        """The program run by systemd in the shipped unit's sandbox, as the
        unprivileged user, in board (its own directory, the screens in
        board/screens); `home` takes the /home form's settings. Gives the
        finished process."""
        text = (EXAMPLES / "tarnivello.service").read_text()
        if home:
            text = home_form(text)
        properties = []
        for key, value in unit_lines(text):
            if key in ("ExecStart", "StandardOutput", "StandardError"):
                continue  # the command is given below, the streams are piped
            if key in ("User", "Group"):
                value = str(NOBODY)
            elif key == "WorkingDirectory":
                value = board
            elif key == "ReadWritePaths":
                value = "%s %s/screens" % (board, board)
            elif key == "BindPaths":
                value = "%s %s/screens" % (board, board)
            properties += ["-p", "%s=%s" % (key, value)]
        command = [os.path.join(board, "tarnivello")]
        command += [option for option in UNATTENDED if program_takes(option)]
        return subprocess.run(["systemd-run", "--wait", "--pipe", "--quiet", "--collect"]
                              + properties + ["--"] + command,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=300)

    def test_program_runs_inside_the_sandbox(self):
        program()  # skips without the program
        why_not = systemd_running()
        if why_not:
            self.skipTest(why_not + ": the sandboxed run is checked only where systemd "
                          "can start a unit")
        # A board directory outside /tmp and /var/tmp (the unit has its own)
        # and, for the shipped form, outside /home.
        place = os.path.dirname(program())
        home = place.startswith(("/home/", "/root/", "/run/user/"))
        if place.startswith(("/tmp/", "/var/tmp/")):
            self.skipTest("the build tree is in a temporary directory, which the unit "
                          "replaces with its own")
        board = tempfile.mkdtemp(prefix="tnunit", dir=place)
        self.addCleanup(shutil.rmtree, board)
        os.mkdir(os.path.join(board, "screens"))
        pathlib.Path(board, "TN.CFG").write_bytes(settings_bytes())
        pathlib.Path(board, "QUOTES.BBS").write_bytes(quotes_bytes([b"A sandboxed quote."]))
        shutil.copy(program(), os.path.join(board, "tarnivello"))
        for path in (board, os.path.join(board, "screens")):
            os.chown(path, NOBODY, NOBODY)
            os.chmod(path, 0o755)
        result = self.sandboxed_run(board, home)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(DONE, result.stdout)
        self.assertEqual(result.stderr, b"")
        for name in ("QUOTE.ANS", "QUOTE.ASC"):
            screen = os.path.join(board, "screens", name)
            self.assertIn(b"A sandboxed quote.", pathlib.Path(screen).read_bytes())
            self.assertEqual(os.stat(screen).st_uid, NOBODY)
            self.assertEqual(os.stat(screen).st_mode & 0o777, 0o644)  # UMask=0022

        # A failure: status 1 and the cause on standard error, not a kill
        # by the system call filter.
        os.remove(os.path.join(board, "QUOTES.BBS"))
        result = self.sandboxed_run(board, home)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(b"QUOTES.BBS: No such file or directory", result.stderr)


class CronExample(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program
        lines = [line for line in (EXAMPLES / "tarnivello.cron").read_text().splitlines()
                 if line.strip() and not line.startswith("#")]
        self.environment = dict(line.split("=", 1) for line in lines if
                                re.match(r"^[A-Z]+=", line))
        jobs = [line for line in lines if not re.match(r"^[A-Z]+=", line)]
        self.assertEqual(len(jobs), 1, jobs)
        fields = jobs[0].split(None, 6)
        self.times, self.user, self.command = fields[:5], fields[5], fields[6]

    def test_line_is_one_cron_takes_as_it_stands(self):
        self.assertEqual(self.times, ["5", "0", "*", "*", "*"])
        self.assertNotIn("%", self.command)  # cron would end the command there
        paths = self.environment["PATH"].split(":")
        self.assertIn("/usr/bin", paths)
        self.assertIn("/usr/local/bin", paths)
        # Standard output alone is silenced.
        self.assertIn("tarnivello %s >/dev/null" % UNATTENDED_OPTIONS, self.command)
        self.assertNotIn(self.user, ("root", "0"))
        self.assertNotRegex(self.command, r"2>|&>|>&")

    def run_job(self, s):
        """The job's command as cron runs it, in the scratch directory, with
        the program on PATH and sleep noting how long it was asked to wait."""
        tools = tempfile.mkdtemp(prefix="tncron")
        self.addCleanup(shutil.rmtree, tools)
        os.symlink(program(), os.path.join(tools, "tarnivello"))
        with open(os.path.join(tools, "sleep"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s" "$*" > %s/slept\n' % tools)
        os.chmod(os.path.join(tools, "sleep"), 0o755)
        command = self.command.replace("/sbbs/ctrl", s.path)
        for option in UNATTENDED:
            if not program_takes(option):
                command = command.replace(" " + option, "")
        env = {"PATH": tools + ":" + self.environment["PATH"], "HOME": s.path, "TZ": "UTC"}
        result = subprocess.run([self.environment["SHELL"], "-c", command], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        with open(os.path.join(tools, "slept")) as f:
            return result, f.read()

    def test_job_waits_a_random_while_then_runs_keeping_standard_error(self):
        waits = set()
        for _ in range(5):
            s = Scratch(settings_bytes(), quotes_bytes([b"A quote."]))
            self.addCleanup(s.cleanup)
            result, slept = self.run_job(s)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
            self.assertTrue(s.asc())
            self.assertRegex(slept, r"^\d+e-2$")
            self.assertLess(float(slept), 120)
            waits.add(slept)
        self.assertGreater(len(waits), 1)
        # GNU sleep takes the form.
        self.assertEqual(subprocess.run(["sleep", "1e-2"], timeout=10).returncode, 0)

        # A failure: the cause for cron's mail, and the status.
        s = Scratch(settings_bytes(), None)
        self.addCleanup(s.cleanup)
        result, _ = self.run_job(s)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"tarnivello: File not found (53) at 1A20:0098: ", result.stderr)
        self.assertIn(b"QUOTES.BBS: No such file or directory", result.stderr)
        # Without the questions: one line, the failure's own.
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)

    def test_a_list_saved_with_lf_ends_keeps_yesterdays_screens(self):
        if not program_takes("--strict"):
            self.skipTest("the program under test takes no --strict")
        s = Scratch(settings_bytes(), quotes_bytes([b"One", b"Two"], b"\n"))
        self.addCleanup(s.cleanup)
        s.write_old_screens()
        result, _ = self.run_job(s)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertIn(b"QUOTES.BBS ends its lines in LF alone", result.stderr)
        self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))


if __name__ == "__main__":
    unittest.main()
