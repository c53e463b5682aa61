"""The Debian package: built with cpack from the build tree, unpacked into a
scratch root, checked for its files and control fields, and its program
run on the sample settings and quote list."""
import gzip
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

from harness import SANITIZED, SOURCE_DIR, program

VERSION = (SOURCE_DIR / "VERSION").read_text().strip()


def dos_path(path):
    """A host directory as the program names it: drive C: is the root."""
    return "C:" + str(path).replace("/", "\\")


@unittest.skipIf(SANITIZED, "the package is made from a release build, not a sanitized one")
@unittest.skipUnless(shutil.which("cpack") and shutil.which("dpkg-deb"),
                     "needs cpack and dpkg-deb")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build_dir = pathlib.Path(program()).parent
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="tarnivello-package-"))
        # The package goes to the scratch directory, so the build tree only
        # gets read.
        subprocess.run(["cpack", "-G", "DEB", "-B", str(cls.scratch / "out"),
                        "--config", str(build_dir / "CPackConfig.cmake")],
                       cwd=build_dir, check=True, capture_output=True, timeout=120)
        packages = list((cls.scratch / "out").glob("tarnivello_*.deb"))
        assert len(packages) == 1, packages
        cls.package = packages[0]
        cls.root = cls.scratch / "root"
        subprocess.run(["dpkg-deb", "-x", str(cls.package), str(cls.root)],
                       check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", str(self.package), name], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_file_name_and_control_fields(self):
        architecture = subprocess.run(["dpkg", "--print-architecture"], check=True,
                                      capture_output=True, text=True).stdout.strip()
        self.assertEqual(self.package.name, f"tarnivello_{VERSION}_{architecture}.deb")
        self.assertEqual(self.field("Package"), "tarnivello")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), architecture)
        self.assertEqual(self.field("Section"), "utils")
        self.assertRegex(self.field("Maintainer"), r"^.+ <[^@ ]+@[^@ ]+>$")
        self.assertIn("QUOTES.BBS", self.field("Description"))
        depends = self.field("Depends")
        for library in ("libc6", "libstdc++6", "libgcc-s1"):
            self.assertRegex(depends, library.replace("+", r"\+") + r" \(>= [0-9.]+\)")

    def test_installs_program_and_manual_pages(self):
        program = self.root / "usr/bin/tarnivello"
        self.assertTrue(program.is_file())
        self.assertTrue(os.access(program, os.X_OK))
        for page in ("man1/tarnivello.1.gz", "man5/tn.cfg.5.gz"):
            with self.subTest(page=page):
                path = self.root / "usr/share/man" / page
                text = gzip.decompress(path.read_bytes()).decode()
                self.assertRegex(text, r"^(?:'\\\" t\n)?\.TH ")

    @unittest.skipUnless(shutil.which("groff"), "needs groff")
    def test_manual_pages_render_without_warnings(self):
        for page in ("man1/tarnivello.1.gz", "man5/tn.cfg.5.gz"):
            with self.subTest(page=page):
                source = gzip.decompress((self.root / "usr/share/man" / page).read_bytes())
                result = subprocess.run(["groff", "-man", "-t", "-ww", "-z", "-Tutf8"],
                                        input=source, capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")

    def test_installed_program_writes_both_screens(self):
        work = self.scratch / "run"
        output = work / "screens"
        output.mkdir(parents=True)
        settings = (SOURCE_DIR / "sample/TN.CFG").read_bytes().split(b"\r\n")
        settings[2] = dos_path(output).encode()
        (work / "TN.CFG").write_bytes(b"\r\n".join(settings))
        shutil.copy(SOURCE_DIR / "sample/QUOTES.BBS", work / "QUOTES.BBS")
        with open(work / "stdout", "wb") as stdout:
            result = subprocess.run([str(self.root / "usr/bin/tarnivello")], cwd=work,
                                    stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Done!", (work / "stdout").read_bytes())
        for name in ("QUOTE.ANS", "QUOTE.ASC"):
            with self.subTest(name=name):
                screen = output / name
                self.assertTrue(screen.is_file(), sorted(os.listdir(output)))
                self.assertTrue(screen.read_bytes().endswith(b"\r\n"))


if __name__ == "__main__":
    unittest.main()
