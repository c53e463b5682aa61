"""The Debian package and the hardening of the program.

The package is built as `make package` builds it (tools/package.sh:
dpkg-buildpackage on a copy of the tree), here with the source package as
well, so lintian sees debian/ too, and without the build-time unit tests,
which this test run has already covered. lintian must find nothing; the
package is then unpacked into a scratch root, checked for its files (the
documents of docs/ among them) and control fields, and its program run on
the sample settings and quote list and on the starter files it ships.

With TARNIVELLO_AUTOPKGTEST=1 (and only then: it installs the package on
this machine) the package's autopkgtest runs too, through autopkgtest's
null runner, and the package is removed again afterwards."""
import gzip
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import SANITIZED, SOURCE_DIR, program

HARDENED = os.environ.get("TARNIVELLO_HARDENED", "").strip().lower() in (
    "1", "on", "true", "yes")
VERSION = (SOURCE_DIR / "VERSION").read_text().strip()
PACKAGE_TOOLS = ("dpkg-buildpackage", "dpkg-checkbuilddeps", "dpkg-deb", "dh", "lintian")
MANUAL_PAGES = ("man1/tarnivello.1.gz", "man5/tn.cfg.5.gz")
AUTOPKGTEST = os.environ.get("TARNIVELLO_AUTOPKGTEST", "").strip().lower() in (
    "1", "on", "true", "yes")
COMPLETION = "usr/share/bash-completion/completions/tarnivello"
STARTER = "usr/share/tarnivello"
# The documents the README links to, and its pictures, installed beside it.
DOCUMENTS = SOURCE_DIR / "docs"
PACKED_DOCUMENTS = "usr/share/doc/tarnivello/docs"


def packed_name(path):
    """A document's name in the package: its own, uncompressed, whatever its
    size, so that the README's links to it hold there."""
    return path.name


def installs_completion():
    """Whether the install rules name a bash completion file."""
    return "bash-completion" in (SOURCE_DIR / "cmake/install.cmake").read_text()


def dos_path(path):
    """A host directory as the program names it: drive C: is the root."""
    return "C:" + str(path).replace("/", "\\")


def readelf(option, path):
    return subprocess.run(["readelf", "-W", option, str(path)], check=True,
                          capture_output=True, text=True, timeout=60).stdout


class HardeningChecks:
    """What Debian's hardening flags leave in an executable."""

    def assert_hardened(self, path):
        self.assertIn("Position-Independent Executable", readelf("-h", path))
        self.assertRegex(readelf("-l", path), r"\bGNU_RELRO\b")
        self.assertRegex(readelf("-d", path), r"\(FLAGS\)\s+BIND_NOW")
        symbols = readelf("--dyn-syms", path)
        self.assertRegex(symbols, r"\b__stack_chk_fail\b")       # -fstack-protector-strong
        self.assertRegex(symbols, r"\b__\w+_chk\b(?<!stack_chk)")  # -D_FORTIFY_SOURCE


@unittest.skipUnless(HARDENED, "not a hardened release build")
@unittest.skipUnless(shutil.which("readelf"), "needs readelf (binutils)")
class ReleaseBuild(unittest.TestCase, HardeningChecks):
    def test_program_is_hardened(self):
        self.assert_hardened(program())


@unittest.skipIf(SANITIZED, "the package is built from the sources, not from a sanitized build")
@unittest.skipUnless(all(shutil.which(tool) for tool in PACKAGE_TOOLS),
                     "needs " + ", ".join(PACKAGE_TOOLS) + " (dpkg-dev, debhelper, lintian)")
class DebianPackage(unittest.TestCase, HardeningChecks):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        missing = subprocess.run(["dpkg-checkbuilddeps", "-Pnocheck"], cwd=SOURCE_DIR,
                                 capture_output=True, text=True, timeout=60)
        if missing.returncode != 0:
            raise unittest.SkipTest(missing.stderr.strip())
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="tarnivello-package-"))
        out = cls.scratch / "out"
        env = dict(os.environ, DEB_BUILD_OPTIONS="nocheck",
                   JOBS=os.environ.get("JOBS") or str(min(4, os.cpu_count() or 1)))
        result = subprocess.run([str(SOURCE_DIR / "tools/package.sh"), str(out),
                                 "--build=full", "-Pnocheck"],
                                env=env, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise AssertionError("tools/package.sh failed:\n" + result.stdout[-6000:]
                                 + result.stderr[-6000:])
        architecture = subprocess.run(["dpkg", "--print-architecture"], check=True,
                                      capture_output=True, text=True).stdout.strip()
        cls.architecture = architecture
        cls.package = out / f"tarnivello_{VERSION}_{architecture}.deb"
        cls.changes = out / f"tarnivello_{VERSION}_{architecture}.changes"
        cls.outputs = sorted(path.name for path in out.iterdir())
        cls.root = cls.scratch / "root"
        subprocess.run(["dpkg-deb", "-x", str(cls.package), str(cls.root)],
                       check=True, timeout=60)
        cls.doc = cls.root / "usr/share/doc/tarnivello"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", str(self.package), name], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_lintian_finds_nothing(self):
        # Every tag, down to information, pedantic and experimental ones, for
        # the binary package, the source package and the build record that
        # the .changes names; a tag overridden in the package does not show.
        result = subprocess.run(["lintian", "--info", "--display-info", "--pedantic",
                                 "--display-experimental", str(self.changes)],
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_builds_only_the_expected_files(self):
        stem = f"tarnivello_{VERSION}"
        self.assertEqual(self.outputs, sorted([
            f"{stem}.dsc", f"{stem}.tar.xz", f"{stem}_{self.architecture}.buildinfo",
            f"{stem}_{self.architecture}.changes", f"{stem}_{self.architecture}.deb"]))

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "tarnivello")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.architecture)
        self.assertEqual(self.field("Section"), "utils")
        self.assertEqual(self.field("Priority"), "optional")
        self.assertRegex(self.field("Maintainer"), r"^.+ <[^@ ]+@[^@ ]+>$")
        self.assertIn("QUOTES.BBS", self.field("Description"))
        depends = self.field("Depends")
        self.assertRegex(depends, r"libc6 \(>= [0-9.]+\)")
        # The C++ run-time is linked into the program.
        for library in ("libstdc++6", "libgcc-s1"):
            self.assertNotIn(library, depends)

    def test_files(self):
        files = sorted(str(path.relative_to(self.root)) for path in self.root.rglob("*")
                       if not path.is_dir())
        self.assertEqual(files, sorted([
            "usr/bin/tarnivello",
            "usr/share/doc/tarnivello/README.md.gz",
            "usr/share/doc/tarnivello/changelog.gz",
            "usr/share/doc/tarnivello/copyright",
            "usr/share/doc/tarnivello/examples/tarnivello.cron",
            "usr/share/doc/tarnivello/examples/tarnivello.service",
            "usr/share/doc/tarnivello/examples/tarnivello.timer",
            "usr/share/man/man1/tarnivello.1.gz",
            "usr/share/man/man5/tn.cfg.5.gz",
            STARTER + "/QUOTES.BBS",
            STARTER + "/TN.CFG"]
            + [PACKED_DOCUMENTS + "/" + packed_name(path) for path in DOCUMENTS.iterdir()]
            + ([COMPLETION] if installs_completion() else [])))
        self.assertTrue(os.access(self.root / "usr/bin/tarnivello", os.X_OK))

    def test_copyright_is_machine_readable_and_holds_the_licence(self):
        copyright_text = (self.doc / "copyright").read_text()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright_text, r"(?m)^Files: \*\nCopyright: 2026 The Tarnivello "
                                         r"developers\nLicense: Expat$")
        # The licence paragraph carries the words of LICENSE, paragraph for paragraph.
        licence = copyright_text.split("\nLicense: Expat\n", 2)[2]
        packaged = [" ".join(p.split()) for p in re.split(r"\n \.\n", licence)]
        upstream = (SOURCE_DIR / "LICENSE").read_text().split("\n\n")[2:]
        self.assertEqual(packaged, [" ".join(p.split()) for p in upstream])

    def test_changelog_is_the_debian_one(self):
        changelog = gzip.decompress((self.doc / "changelog.gz").read_bytes()).decode()
        self.assertEqual(changelog, (SOURCE_DIR / "debian/changelog").read_text())
        self.assertTrue(changelog.startswith(f"tarnivello ({VERSION}) "))

    def test_program_is_stripped_and_hardened(self):
        program = self.root / "usr/bin/tarnivello"
        sections = readelf("-S", program)
        for section in (".symtab", ".debug_info", ".comment"):
            with self.subTest(section=section):
                self.assertNotIn(f" {section} ", sections)
        self.assert_hardened(program)

    @unittest.skipUnless(shutil.which("groff"), "groff is missing (groff-base)")
    def test_manual_pages_render_without_warnings(self):
        for page in MANUAL_PAGES:
            with self.subTest(page=page):
                source = gzip.decompress((self.root / "usr/share/man" / page).read_bytes())
                self.assertRegex(source.decode(), r"^(?:'\\\" t\n)?\.TH ")
                result = subprocess.run(["groff", "-man", "-t", "-ww", "-z", "-Tutf8"],
                                        input=source, capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")

    def test_documents_are_the_sources(self):
        for path in sorted(DOCUMENTS.iterdir()):
            with self.subTest(name=path.name):
                packed = self.root / PACKED_DOCUMENTS / packed_name(path)
                self.assertEqual(packed.read_bytes(), path.read_bytes())
                self.assertEqual(packed.stat().st_mode & 0o777, 0o644)

    def test_readme_links_lead_to_the_documents_beside_it(self):
        readme = gzip.decompress((self.doc / "README.md.gz").read_bytes()).decode()
        links = sorted(set(re.findall(r"\]\((docs/[^)#]+)", readme)))
        self.assertIn("docs/reference.md", links)
        for link in links:
            with self.subTest(link=link):
                self.assertTrue((self.doc / link).is_file(), link)

    def test_starter_files_are_the_sources(self):
        for name in ("QUOTES.BBS", "TN.CFG"):
            with self.subTest(name=name):
                path = self.root / STARTER / name
                self.assertEqual(path.read_bytes(), (SOURCE_DIR / "share" / name).read_bytes())
                self.assertEqual(path.stat().st_mode & 0o777, 0o644)

    def test_installed_program_writes_both_screens(self):
        for files in ("sample", "starter"):
            with self.subTest(files=files):
                self.run_installed_program(
                    SOURCE_DIR / "sample" if files == "sample" else self.root / STARTER, files)

    def run_installed_program(self, source, name):
        """A run of the packaged program on the TN.CFG and QUOTES.BBS in
        source, line 3 pointed at a new directory."""
        work = self.scratch / ("run-" + name)
        output = work / "screens"
        output.mkdir(parents=True)
        settings = (source / "TN.CFG").read_bytes().split(b"\r\n")
        settings[2] = dos_path(output).encode()
        (work / "TN.CFG").write_bytes(b"\r\n".join(settings))
        shutil.copy(source / "QUOTES.BBS", work / "QUOTES.BBS")
        with open(work / "stdout", "wb") as stdout:
            result = subprocess.run([str(self.root / "usr/bin/tarnivello")], cwd=work,
                                    stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertIn(b"Done!", (work / "stdout").read_bytes())
        for name in ("QUOTE.ANS", "QUOTE.ASC"):
            with self.subTest(name=name):
                screen = output / name
                self.assertTrue(screen.is_file(), sorted(os.listdir(output)))
                self.assertTrue(screen.read_bytes().endswith(b"\r\n"))

    @unittest.skipUnless(AUTOPKGTEST, "installs the package on this machine: set "
                                      "TARNIVELLO_AUTOPKGTEST=1 to run it")
    @unittest.skipUnless(shutil.which("autopkgtest"), "needs autopkgtest")
    @unittest.skipUnless(os.geteuid() == 0, "installing the package needs root")
    def test_autopkgtest_passes(self):
        installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tarnivello"],
                                   capture_output=True, text=True)
        if installed.stdout.strip().endswith(" installed"):
            self.skipTest("tarnivello is installed on this machine already; "
                          "left alone")
        self.addCleanup(subprocess.run, ["dpkg", "--purge", "tarnivello"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        result = subprocess.run(["autopkgtest", str(self.package), str(SOURCE_DIR),
                                 "--", "null"], capture_output=True, text=True, timeout=1200)
        self.assertEqual(result.returncode, 0, result.stdout[-6000:] + result.stderr[-6000:])
        self.assertRegex(result.stdout, r"(?m)^sample-run\s+PASS")
        self.assertRegex(result.stdout, r"(?m)^starter-files\s+PASS")


if __name__ == "__main__":
    unittest.main()
