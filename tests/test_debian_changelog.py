"""debian/changelog is made from CHANGELOG.md and VERSION by
tools/debian_changelog.py: the committed file must be what the tool makes,
and what it makes must be a change log dpkg reads with the right fields."""
import pathlib
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

SOURCE_DIR = pathlib.Path(__file__).resolve().parent.parent
TOOL = SOURCE_DIR / "tools/debian_changelog.py"
PYTHON = "/usr/bin/python3"

CONTROL = "Source: demo\nMaintainer: Demo People <people@demo.invalid>\n\nPackage: demo\n"

# Two releases, an unreleased section that must not appear, code spans with
# their inner blanks, a link, an item long enough to wrap, and a paragraph
# before the first kind of change.
TWO_RELEASES = textwrap.dedent("""\
    # Changelog

    Intro text that is not part of any release.

    ## [Unreleased]

    ### Added
    - Not released yet.

    ## [2.0.0] - 2027-03-01

    Second release, see [the notes](https://example.invalid/notes).

    ### Changed
    - The `-x  y` option keeps its two blanks, and this item is long enough
      to need a second line in the Debian form, which wraps at 78 columns.
    - Short one.

    ### Fixed
    - A **bold** fix.

    ## [1.0.0] - 2026-12-24

    ### Added
    - Everything.

    [2.0.0]: https://example.invalid/2.0.0
    """)

TWO_RELEASES_DEBIAN = textwrap.dedent("""\
    demo (2.0.0) unstable; urgency=medium

      * Second release, see the notes.
      * Changed:
        - The -x  y option keeps its two blanks, and this item is long enough to
          need a second line in the Debian form, which wraps at 78 columns.
        - Short one.
      * Fixed:
        - A bold fix.

     -- Demo People <people@demo.invalid>  Mon, 01 Mar 2027 00:00:00 +0000

    demo (1.0.0) unstable; urgency=medium

      * Added:
        - Everything.

     -- Demo People <people@demo.invalid>  Thu, 24 Dec 2026 00:00:00 +0000
    """)


def run_tool(root, *options):
    return subprocess.run([PYTHON, str(TOOL), "--root", str(root), *options],
                          capture_output=True, text=True, timeout=60)


class CommittedChangelog(unittest.TestCase):
    def test_debian_changelog_is_what_the_tool_makes(self):
        result = run_tool(SOURCE_DIR, "--check")
        self.assertEqual(result.returncode, 0, result.stderr)

    @unittest.skipUnless(shutil.which("dpkg-parsechangelog"), "needs dpkg-dev")
    def test_package_version_is_the_version_file(self):
        version = subprocess.run(
            ["dpkg-parsechangelog", "-l", str(SOURCE_DIR / "debian/changelog"),
             "-S", "Version"], check=True, capture_output=True, text=True).stdout.strip()
        self.assertEqual(version, (SOURCE_DIR / "VERSION").read_text().strip())


class ChangelogTool(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="tarnivello-changelog-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        (self.root / "debian").mkdir()
        (self.root / "debian/control").write_text(CONTROL)

    def tree(self, changelog, version):
        (self.root / "CHANGELOG.md").write_text(changelog)
        (self.root / "VERSION").write_text(version + "\n")

    def test_releases_newest_first_in_the_debian_form(self):
        self.tree(TWO_RELEASES, "2.0.0")
        result = run_tool(self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, TWO_RELEASES_DEBIAN)
        self.assertLessEqual(max(len(line) for line in result.stdout.splitlines()
                                 if not line.startswith(" -- ")), 80)

    def test_releases_of_one_day_go_an_hour_apart_the_oldest_at_midnight(self):
        # Three releases on 2.0.0's day: 1.0.0 moved to it, and 1.5.0 between.
        self.tree(TWO_RELEASES.replace("## [1.0.0] - 2026-12-24",
                                       "## [1.5.0] - 2027-03-01\n\n### Fixed\n- One.\n\n"
                                       "## [1.0.0] - 2027-03-01"), "2.0.0")
        result = run_tool(self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(re.findall(r"^ -- .*  (.*)$", result.stdout, re.MULTILINE),
                         ["Mon, 01 Mar 2027 02:00:00 +0000", "Mon, 01 Mar 2027 01:00:00 +0000",
                          "Mon, 01 Mar 2027 00:00:00 +0000"])

    @unittest.skipUnless(shutil.which("dpkg-parsechangelog"), "needs dpkg-dev")
    def test_dpkg_reads_every_entry(self):
        self.tree(TWO_RELEASES, "2.0.0")
        self.assertEqual(run_tool(self.root, "--write").returncode, 0)
        entries = subprocess.run(
            ["dpkg-parsechangelog", "-l", str(self.root / "debian/changelog"), "--all",
             "--format", "rfc822"], check=True, capture_output=True, text=True).stdout
        self.assertEqual(re.findall(r"^Version: (.*)$", entries, re.MULTILINE),
                         ["2.0.0", "1.0.0"])
        for name, value in (("Source", "demo"), ("Distribution", "unstable"),
                            ("Urgency", "medium"),
                            ("Maintainer", "Demo People <people@demo.invalid>"),
                            ("Timestamp", "1803859200")):
            with self.subTest(field=name):
                found = subprocess.run(
                    ["dpkg-parsechangelog", "-l", str(self.root / "debian/changelog"),
                     "-S", name], check=True, capture_output=True, text=True).stdout
                self.assertEqual(found.strip(), value)

    def test_refusals(self):
        cases = [
            ("a version that is not the newest release", TWO_RELEASES, "1.0.0",
             "VERSION is 1.0.0, but the newest release in CHANGELOG.md is 2.0.0"),
            ("no release at all", "# Changelog\n\n## [Unreleased]\n\n- Soon.\n", "1.0.0",
             "no released version"),
            ("a release heading without a date", "## [1.0.0]\n\n- Thing.\n", "1.0.0",
             "not a release heading"),
            ("an empty release", "## [1.0.0] - 2026-12-24\n\n", "1.0.0", "says nothing"),
        ]
        for name, changelog, version, message in cases:
            with self.subTest(name):
                self.tree(changelog, version)
                (self.root / "debian/changelog").write_text("kept\n")
                for options in ((), ("--write",), ("--check",)):
                    result = run_tool(self.root, *options)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(message, result.stderr)
                    self.assertEqual(result.stdout, "")
                self.assertEqual((self.root / "debian/changelog").read_text(), "kept\n")

    def test_check_fails_on_a_stale_file_and_passes_after_write(self):
        self.tree(TWO_RELEASES, "2.0.0")
        (self.root / "debian/changelog").write_text(TWO_RELEASES_DEBIAN.replace(
            "Short one.", "Short one, as it was."))
        stale = run_tool(self.root, "--check")
        self.assertEqual(stale.returncode, 1)
        self.assertIn("-    - Short one, as it was.\n+    - Short one.\n", stale.stderr)
        self.assertIn("run tools/debian_changelog.py --write", stale.stderr)
        self.assertEqual(run_tool(self.root, "--write").returncode, 0)
        self.assertEqual(run_tool(self.root, "--check").returncode, 0)
        self.assertEqual((self.root / "debian/changelog").read_text(), TWO_RELEASES_DEBIAN)


if __name__ == "__main__":
    unittest.main()
