"""The committed table of plain forms is exactly what tools/plain_forms.py
makes from the pinned Unicode character database (Debian's unicode-data)."""
import re
import tempfile
import subprocess
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TOOL = ROOT / "tools" / "plain_forms.py"
TABLE = ROOT / "src" / "platform" / "translation" / "plain_forms_table.cpp"
UCD = Path("/usr/share/unicode")


def pinned_version():
    return re.search(r'^UNICODE_VERSION = "([\d.]+)"', TOOL.read_text(), re.M).group(1)


def installed_version():
    try:
        first = (UCD / "DerivedAge.txt").open(encoding="utf-8").readline()
    except OSError:
        return None
    found = re.match(r"# DerivedAge-([\d.]+)\.txt", first)
    return found.group(1) if found and (UCD / "UnicodeData.txt").is_file() else None


class CommittedTable(unittest.TestCase):
    def test_the_table_is_what_the_tool_makes(self):
        installed = installed_version()
        if installed is None:
            self.skipTest("no Unicode character database in %s (the unicode-data package)" % UCD)
        if installed != pinned_version():
            self.skipTest("the Unicode character database in %s is %s, the table's is %s"
                          % (UCD, installed, pinned_version()))
        made = subprocess.run([sys.executable, str(TOOL), str(UCD)], capture_output=True,
                              timeout=120)
        self.assertEqual(made.stderr, b"")
        self.assertEqual(made.returncode, 0)
        self.assertTrue(made.stdout == TABLE.read_bytes(),
                        "%s differs from what %s makes: run it again" % (TABLE.name, TOOL.name))

    def test_another_version_of_the_database_is_refused(self):
        installed = installed_version()
        if installed is None:
            self.skipTest("no Unicode character database in %s (the unicode-data package)" % UCD)
        with tempfile.TemporaryDirectory() as other:
            (Path(other) / "DerivedAge.txt").write_text("# DerivedAge-1.1.0.txt\n")
            (Path(other) / "UnicodeData.txt").write_bytes((UCD / "UnicodeData.txt").read_bytes())
            made = subprocess.run([sys.executable, str(TOOL), other], capture_output=True,
                                  timeout=120)
        self.assertNotEqual(made.returncode, 0)
        self.assertEqual(made.stdout, b"")
        self.assertIn(b"is not version %s" % pinned_version().encode(), made.stderr)


if __name__ == "__main__":
    unittest.main()
