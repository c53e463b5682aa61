"""The scheduling examples in examples/, as an operator would use them: the
systemd service and timer pass `systemd-analyze verify` with the program
installed either way (/usr/bin or /usr/local/bin), and the cron line runs
as written, silencing standard output only and spreading the start."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import SOURCE_DIR, Scratch, program, quotes_bytes, settings_bytes

EXAMPLES = SOURCE_DIR / "examples"
SYSTEM_UNITS = next((path for path in ("/usr/lib/systemd/system", "/lib/systemd/system")
                     if os.path.isdir(path)), None)


def unit_settings(name):
    """The Key=value lines of a unit file, comments left out."""
    settings = {}
    for line in (EXAMPLES / name).read_text().splitlines():
        if "=" in line and not line.startswith(("#", ";")):
            key, value = line.split("=", 1)
            settings[key.strip()] = value.strip()
    return settings


def seconds(span):
    """A systemd time span such as 15min or 90s, in seconds."""
    units = {"s": 1, "sec": 1, "min": 60, "m": 60, "h": 3600}
    found = re.fullmatch(r"(\d+)\s*([a-z]*)", span)
    return int(found.group(1)) * units[found.group(2) or "s"]


class SystemdExamples(unittest.TestCase):
    def test_service_keeps_standard_error_and_silences_standard_output(self):
        service = unit_settings("tarnivello.service")
        self.assertEqual(service["Type"], "oneshot")
        # Found on either install; a failure never waits for answers.
        self.assertEqual(service["ExecStart"], "tarnivello -n")
        self.assertEqual(service["StandardOutput"], "null")
        self.assertEqual(service["StandardError"], "journal")

    def test_timer_spreads_the_start_over_more_than_a_minute(self):
        timer = unit_settings("tarnivello.timer")
        self.assertGreater(seconds(timer["RandomizedDelaySec"]), 60)
        self.assertNotIn("FixedRandomDelay", timer)

    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is missing")
    @unittest.skipUnless(SYSTEM_UNITS, "no systemd units to verify against")
    def test_units_verify_with_either_install(self):
        for place in ("usr/bin", "usr/local/bin", None):
            with self.subTest(installed=place), tempfile.TemporaryDirectory() as root:
                shutil.copytree(SYSTEM_UNITS, os.path.join(root, "usr/lib/systemd/system"),
                                symlinks=True)
                units = os.path.join(root, "etc/systemd/system")
                os.makedirs(units)
                for name in ("tarnivello.service", "tarnivello.timer"):
                    shutil.copy(EXAMPLES / name, units)
                if place:
                    os.makedirs(os.path.join(root, place))
                    shutil.copy(program(), os.path.join(root, place, "tarnivello"))
                result = subprocess.run(
                    ["systemd-analyze", "verify", "--root=" + root, "--man=no",
                     "/etc/systemd/system/tarnivello.service",
                     "/etc/systemd/system/tarnivello.timer"],
                    capture_output=True, text=True, timeout=120)
                if place:
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0, "", ""))
                else:
                    # Not installed: the check does look for the program.
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("tarnivello is not executable", result.stderr)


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
        self.assertRegex(self.command, r"\btarnivello -n( -\S+ \S+)* >/dev/null")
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


if __name__ == "__main__":
    unittest.main()
