"""The benchmark's floor (tools/bench_floor.cpp) does the work it stands
for, so the ratios to it mean what the README says: it reads the list and
replaces both screens with whole files of the sizes given, leaving no
temporary name and keeping no link, and fails loudly on a missing list.
No timing here: speed is the benchmark's."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import SOURCE_DIR

SOURCE = SOURCE_DIR / "tools" / "bench_floor.cpp"
COMPILER = os.environ.get("CXX") or "g++"


@unittest.skipUnless(shutil.which(COMPILER), COMPILER + " is missing")
class BenchFloor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="tnfloor")
        cls.floor = os.path.join(cls.scratch, "bench_floor")
        # As tools/bench.py builds it.
        subprocess.run([COMPILER, "-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror",
                        "-static-libstdc++", "-static-libgcc", "-o", cls.floor, str(SOURCE)],
                       check=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def test_replaces_both_screens_whole(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "QUOTES.BBS"), "wb") as f:
                f.write(b"A quote.\r\n" * 50_000)
            with open(os.path.join(work, "elsewhere"), "wb") as f:
                f.write(b"not a screen")
            os.symlink("elsewhere", os.path.join(work, "QUOTE.ANS"))
            result = subprocess.run([self.floor, "QUOTES.BBS", ".", "1211", "884"], cwd=work,
                                    capture_output=True, timeout=60)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(sorted(os.listdir(work)),
                             ["QUOTE.ANS", "QUOTE.ASC", "QUOTES.BBS", "elsewhere"])
            self.assertFalse(os.path.islink(os.path.join(work, "QUOTE.ANS")))
            self.assertEqual([os.path.getsize(os.path.join(work, name))
                              for name in ("QUOTE.ANS", "QUOTE.ASC", "elsewhere")],
                             [1211, 884, len(b"not a screen")])

    def test_missing_list_fails(self):
        with tempfile.TemporaryDirectory() as work:
            result = subprocess.run([self.floor, "QUOTES.BBS", ".", "10", "10"], cwd=work,
                                    capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"bench_floor: open QUOTES.BBS: No such file or directory",
                          result.stderr)
            self.assertEqual(os.listdir(work), [])


if __name__ == "__main__":
    unittest.main()
