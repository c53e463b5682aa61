"""The documents (README.md and docs/*.md) and the manual pages against
the program, where a machine can tell: the messages they explain are the program's own, with the
program's numbers; the options are those --help shows; the exit statuses
are those the roads out end with; the files are those a run reads and
writes; the scheduling lines are the examples' own; the quote-list
conversion they give makes a list the program shows right; the packages
they list are those CI installs; the sizes they give are the installed
program's, within a stated tolerance; the uninstall command removes what
`cmake --install` put in place; what they say a quote's bytes and the
title box's colours become is what a run writes; the starter files work
as the first-run section uses them; and the pages render without a
warning; and the links between the documents lead to a document and a
heading that exist.

Each claim is read from the document it lives in (the operator's page,
README.md, or one of docs/); a claim that is no longer found there fails
its check. The documents are read by their tables and manual sections,
not by line numbers, so other edits leave these checks alone."""

import os
import re
import shlex
import shutil
import signal
import subprocess
import time
import unittest

from harness import (names_in, ANSWERS, DONE, SANITIZED, SOURCE_DIR, Scratch, program, quotes_bytes,
                     reports_in, run, settings_bytes)

DOCUMENTS = SOURCE_DIR / "docs"
MANUAL = SOURCE_DIR / "man" / "tarnivello.1"
SETTINGS_MANUAL = SOURCE_DIR / "man" / "tn.cfg.5"
FAILURE_TABLE = SOURCE_DIR / "src" / "services" / "failure.cpp"
FAILURE_NUMBERS = SOURCE_DIR / "src" / "services" / "failure.hpp"
EXAMPLES = SOURCE_DIR / "examples"
VERSION = (SOURCE_DIR / "VERSION").read_text().strip()
CI_SCRIPT = SOURCE_DIR / ".ci" / "run"
# How far a size the README gives may be from the measured one (5 %: the
# compiler and the code move it a little; the old 3.6 MB and 310 KB were
# 9 % off).
SIZE_TOLERANCE = 0.05


# --- Reading the documents ---------------------------------------------------

def document_path(name):
    """README.md, or a document of docs/ by its name ("reference.md")."""
    return SOURCE_DIR / name if name == "README.md" else DOCUMENTS / name


def document(name):
    return document_path(name).read_text()


def document_names():
    """README.md and every Markdown document of docs/."""
    return ["README.md"] + sorted(path.name for path in DOCUMENTS.glob("*.md"))


def all_documents():
    return "\n".join(document(name) for name in document_names())


def markdown_table(name, header):
    """The rows of the Markdown table of document `name` whose header row
    is `header` (its cells, e.g. ["message", "what to do"]), each row a
    list of cells."""
    lines = document(name).splitlines()
    wanted = [cell.lower() for cell in header]
    for at, line in enumerate(lines):
        if line.startswith("|") and [cell.lower() for cell in cells(line)] == wanted:
            rows = []
            for row in lines[at + 2:]:
                if not row.startswith("|"):
                    break
                rows.append(cells(row))
            return rows
    raise AssertionError("%s has no table headed %s" % (name, " | ".join(header)))


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def unquoted(cell):
    """A table cell without its code marks: `TN.CFG` gives TN.CFG."""
    return cell.replace("`", "").strip()


def fenced_blocks(text, language):
    """The contents of the ```language blocks of a Markdown text."""
    return re.findall(r"^```%s\n(.*?)^```" % re.escape(language), text, re.S | re.M)


ESCAPES = {r"\-": "-", r"\e": "\\", r"\(lq": "\u201c", r"\(rq": "\u201d", r"\(dq": '"',
           r"\(aq": "'", r"\&": "", r"\fB": "", r"\fI": "", r"\fR": "", r"\fP": "",
           r"\*(Ks": "<\u2500\u2518"}
FONT_MACROS = {".B", ".I", ".BR", ".RB", ".IB", ".BI", ".IR", ".RI"}


def roff_words(argument_text):
    """The arguments of a roff request, double quotes grouping blanks."""
    return [a if not a.startswith('"') else a[1:-1]
            for a in re.findall(r'"[^"]*"|\S+', argument_text)]


def roff_line(line):
    """One line of a manual page as it reads: font requests joined as they
    print, other requests dropped, escapes written out."""
    if line.startswith(".\\\""):
        return None
    if line.startswith("."):
        name, _, rest = line.partition(" ")
        if name not in FONT_MACROS:
            return None
        words = roff_words(rest)
        line = " ".join(words) if name in (".B", ".I") else "".join(words)
    for escape, text in ESCAPES.items():
        line = line.replace(escape, text)
    return line


def manual_sections(path):
    """Each .SH section of a manual page: its name and its source lines."""
    sections, name = {}, None
    for line in path.read_text().splitlines():
        found = re.match(r'^\.SH\s+"?([^"]*)"?$', line)
        if found:
            name = found.group(1)
            sections[name] = []
        elif name is not None:
            sections[name].append(line)
    return sections


def manual_text(lines):
    return "\n".join(text for text in map(roff_line, lines) if text is not None)


def manual_blocks(lines):
    """The unfilled (.nf to .fi) blocks of a section, as they read."""
    blocks, block = [], None
    for line in lines:
        if line == ".nf":
            block = []
        elif line == ".fi" and block is not None:
            blocks.append(manual_text(block))
            block = None
        elif block is not None:
            block.append(line)
    return blocks


def manual_tables(path):
    """The data rows of each .TS to .TE table of a manual page, each row
    its cells as they read, empty cells left out."""
    tables, lines = [], iter(path.read_text().splitlines())
    for line in lines:
        if line != ".TS":
            continue
        body = []
        for line in lines:
            if line == ".TE":
                break
            if not line.startswith(".\\\""):
                body.append(line)
        # An options line ends in ";"; the format ends at a line ending in ".".
        tab = "\t"
        if body and body[0].endswith(";"):
            found = re.search(r"tab\((.)\)", body[0])
            tab = found.group(1) if found else tab
            body = body[1:]
        start = next(i for i, line in enumerate(body) if line.endswith(".")) + 1
        rows = []
        for line in body[start:]:
            assert "T{" not in line, "%s: a text block in a table is not read here" % path.name
            if not line.startswith("."):  # a request between rows draws none
                rows.append([c for c in (roff_line(cell) for cell in line.split(tab)) if c])
        tables.append(rows)
    return tables


def manual_version(path):
    found = re.search(r'^\.TH .*"Tarnivello ([^"]+)"', path.read_text(), re.M)
    assert found, "%s: no version in its .TH line" % path.name
    return found.group(1)


# --- What the program says of itself ----------------------------------------

def failure_table():
    """Failure number -> message, from the program's one table of them."""
    numbers = dict(re.findall(r'^\s+([a-z_]+) = (\d+),$', FAILURE_NUMBERS.read_text(), re.M))
    table = {int(numbers[name]): message for name, message in
             re.findall(r'\{([a-z_]+), "([^"]+)"\}', FAILURE_TABLE.read_text())}
    assert len(table) > 20, "the failure table did not parse"
    return table


def run_with_arguments(arguments, cwd):
    return subprocess.run([program()] + arguments, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)


def help_text():
    with Scratch() as s:
        result = run_with_arguments(["--help"], s.path)
    assert result.returncode == 0
    return result.stdout.decode()


# --- The checks -------------------------------------------------------------

class Messages(unittest.TestCase):
    def setUp(self):
        self.table = failure_table()
        self.messages = set(self.table.values())

    def reference_messages(self):
        rows = markdown_table("reference.md", ["message", "what to do"])
        names = [name.strip() for row in rows for name in row[0].split(",")]
        self.assertGreaterEqual(len(names), 8, "the table of messages did not parse")
        return names

    def manual_pairs(self):
        """(message, number) as the manual's DIAGNOSTICS gives them: an
        entry's message with the number that opens its text, and a
        message quoted with its number, as in (\\(lqOverflow\\(rq, 6)."""
        lines = manual_sections(MANUAL)["DIAGNOSTICS"]
        pairs = []
        for line, following in zip(lines, lines[1:]):
            number = re.match(r"^\((\d+)\)", following)
            if line.startswith(".B ") and number:
                pairs.append((roff_line(line), int(number.group(1))))
        for message, number in re.findall(r"\u201c([^\u201d]+)\u201d, (\d+)[);]",
                                          manual_text(lines)):
            pairs.append((message, int(number)))
        self.assertGreaterEqual(len(pairs), 8, "the manual's messages did not parse")
        return pairs

    def test_reference_messages_are_the_programs(self):
        for message in self.reference_messages():
            with self.subTest(message=message):
                self.assertIn(message, self.messages)

    def test_manual_messages_carry_the_programs_numbers(self):
        for message, number in self.manual_pairs():
            with self.subTest(message=message):
                self.assertEqual(self.table.get(number), message)

    def test_lines_on_standard_error_shown_carry_the_programs_numbers(self):
        shown = re.findall(r"tarnivello: ([A-Z][^(\n]*?) \((\d+)\) at [0-9A-F]{4}:",
                           all_documents() + manual_text(MANUAL.read_text().splitlines()))
        self.assertTrue(shown)
        for message, number in shown:
            with self.subTest(message=message):
                self.assertEqual(self.table.get(int(number)), message)

    def test_reference_and_manual_explain_the_same_messages(self):
        self.assertEqual(sorted(set(self.reference_messages())),
                         sorted({message for message, _ in self.manual_pairs()}))

    def test_built_program_holds_each_message_explained(self):
        with open(program(), "rb") as f:
            image = f.read()
        for message in set(self.reference_messages()):
            with self.subTest(message=message):
                self.assertIn(message.encode() + b"\0", image)


class Options(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program
        self.help = help_text()
        self.sections = manual_sections(MANUAL)

    def test_manual_options_are_those_of_help(self):
        # Each option with its short name, if any: "  -n, --no-setup  ..." and
        # "      --check  ..." in the help, where a line may name a second one
        # ("show this help and exit;  -V, --version ..." or "with
        # --import-form=..."); ".TP" headings in the manual.
        options = self.help.split("\n\n")[2]
        shown = set(re.findall(r"(?:^  |[ (;])(?:(-\w), |    )?(--[a-z][\w-]*)", options, re.M))
        self.assertGreater(len(shown), 2, self.help)
        described = set(re.findall(r"^(?:(-\w), )?(--[\w-]+)(?:\[?=\S*)?$",
                                   manual_text(self.sections["OPTIONS"]), re.M))
        self.assertEqual(described, shown)

    def test_synopsis_is_the_usage_line(self):
        usage = re.match(r"Usage: tarnivello (.*)\n", self.help).group(1)
        synopsis = manual_text(self.sections["SYNOPSIS"])
        self.assertEqual(re.findall(r"--[\w-]+", synopsis), re.findall(r"--[\w-]+", usage))

    def test_version_is_the_programs(self):
        with Scratch() as s:
            said = run_with_arguments(["--version"], s.path).stdout.decode()
        self.assertEqual(said, "tarnivello %s\n" % VERSION)
        example = re.search(r"tarnivello (\S+)\u201d", manual_text(self.sections["OPTIONS"]))
        self.assertEqual(example.group(1), VERSION)
        for page in (MANUAL, SETTINGS_MANUAL):
            with self.subTest(page=page.name):
                self.assertEqual(manual_version(page), VERSION)


class ExitStatuses(unittest.TestCase):
    """Each status the documents name is the one its road out ends with."""

    def setUp(self):
        program()  # skips without the program

    def road_done(self):
        with Scratch(settings_bytes(), quotes_bytes([b"A quote."])) as s:
            status, out, _ = run(s.path)
        self.assertIn(DONE, out)
        return status

    def road_report(self):
        with Scratch(settings_bytes(), None) as s:
            status, out, _ = run(s.path)
        self.assertEqual(reports_in(out), [b"Input past end of file"])
        return status

    def road_refused_argument(self):
        with Scratch() as s:
            return run_with_arguments(["--no-such-option"], s.path).returncode

    def road_break(self):
        with Scratch(None, quotes_bytes([b"A quote."])) as s:
            status, out, _ = run(s.path, stdin=b"\x03")
        self.assertTrue(out.endswith(b"*Break*"), out)
        return status

    def road_signal(self):
        """128 + n for each termination signal n, sent while a question
        waits for its answer."""
        statuses = set()
        for number in (signal.SIGTERM, signal.SIGHUP):
            with Scratch(None, quotes_bytes([b"A quote."])) as s, \
                    open(s.join(".err"), "wb") as log:
                process = subprocess.Popen([program()], cwd=s.path, stdin=subprocess.PIPE,
                                           stdout=subprocess.DEVNULL, stderr=log)
                self.addCleanup(process.kill)
                deadline = time.monotonic() + 30
                while b"questions follow" not in s.read(".err") and time.monotonic() < deadline:
                    time.sleep(0.02)
                process.send_signal(number)
                statuses.add(process.wait(timeout=30) - number)
                process.stdin.close()
        self.assertEqual(len(statuses), 1)
        return "128+n" if statuses == {128} else "%d+n" % statuses.pop()

    ROADS = {"0": road_done, "1": road_report, "2": road_refused_argument,
             "130": road_break, "128+n": road_signal}

    @staticmethod
    def normal(status):
        return re.sub(r"\s+", "", status)

    def documented(self):
        man = manual_sections(MANUAL)["EXIT STATUS"]
        statuses = {
            "manual": {roff_line(line).replace(" ", "") for line in man
                       if re.match(r"^\.BI? \d", line)},
            "reference.md": {self.normal(row[0])
                             for row in markdown_table("reference.md", ["status", "after"])},
            "--help": set(re.findall(r"(\d+(?:\+n)?) (?:done|after|for)\b",
                                     re.sub(r"\s+", " ", help_text().split("Exit status:")[1]))),
        }
        return statuses

    def test_documents_name_the_statuses_of_the_roads(self):
        for document, statuses in self.documented().items():
            with self.subTest(document=document):
                self.assertEqual(sorted(statuses), sorted(self.ROADS))

    def test_each_road_ends_with_its_status(self):
        for status, road in self.ROADS.items():
            with self.subTest(road=road.__name__):
                given = road(self)
                self.assertEqual(str(given), status)


class Files(unittest.TestCase):
    """The files the documents name are those a first run reads and
    writes, in the places they say."""

    NAME = r"(?:[A-Z][A-Z0-9_]*\.[A-Z0-9]{1,3}\b|\.tarnivello\.(?:lock|marks))"

    def setUp(self):
        program()  # skips without the program

    def program_files(self):
        """Name -> "current" or "output": the files a first run with
        answers touches, and the quote list as a run without it names it."""
        places = {}
        with Scratch(None, quotes_bytes([b"A quote."])) as s:
            status, _, err = run(s.path, stdin=ANSWERS)
            self.assertEqual(status, 0, err)
            self.assertIn(b"/TN.CFG: No such file or directory", err)
            places.update((name, "current") for name in os.listdir(s.path)
                          if os.path.isfile(s.join(name)))
            places.update((name, "output") for name in s.output_names())
        with Scratch(settings_bytes(), None) as s:
            _, _, err = run(s.path)
            missing = re.search(rb"/([^/:]+): No such file or directory", err).group(1)
            places[missing.decode()] = "current"
        # A list long enough for line marks: they are kept beside the screens.
        with Scratch(settings_bytes(), quotes_bytes([b"q"] * 70_000)) as s:
            status, _, err = run(s.path)
            self.assertEqual(status, 0, err)
            places.update((name, "output") for name in os.listdir(s.output())
                          if name.startswith(".tarnivello.") and name != ".tarnivello.lock")
        return places

    def test_manual_names_the_programs_files(self):
        text = manual_text(manual_sections(MANUAL)["FILES"])
        named = {}
        for found in re.finditer(r"^(directory\\)?(%s)" % self.NAME, text, re.M):
            named[found.group(2)] = "output" if found.group(1) else "current"
        self.assertEqual(named, self.program_files())

    def test_reference_names_the_programs_files(self):
        rows = markdown_table("reference.md", ["file", "where", "what"])
        named = {unquoted(row[0]): row[1].split()[0] for row in rows}
        self.assertEqual(named, self.program_files())


class Examples(unittest.TestCase):
    """The scheduling lines the documents show are those of examples/."""

    @staticmethod
    def cron_lines(text):
        return [re.sub(r"\s+", " ", line.strip()) for line in text.splitlines()
                if line.strip() and not line.startswith("#")]

    @staticmethod
    def unit_settings(text):
        """Section -> {key: value} of a unit file; a commented "#Key=value"
        counts, as a setting the operator is to make."""
        units, section = {}, None
        for line in text.splitlines():
            line = line.strip()
            if re.match(r"^\[\w+\]$", line):
                section = units.setdefault(line, {})
            elif section is not None and re.match(r"^#?[A-Z]\w*=", line):
                key, value = line.lstrip("#").split("=", 1)
                section[key] = value
        return units

    def manual_example(self, holding):
        blocks = [block for block in manual_blocks(manual_sections(MANUAL)["EXAMPLES"])
                  if holding in block]
        self.assertEqual(len(blocks), 1, holding)
        return blocks[0]

    def test_cron_lines_are_the_examples(self):
        example = self.cron_lines((EXAMPLES / "tarnivello.cron").read_text())
        reference = fenced_blocks(document("reference.md"), "cron")
        self.assertEqual(len(reference), 1)
        for name, shown in (("reference.md", reference[0]),
                            ("manual", self.manual_example("SHELL="))):
            with self.subTest(document=name):
                self.assertEqual(self.cron_lines(shown), example)

    def test_systemd_settings_shown_are_the_examples(self):
        """Each setting shown is the example file's own (the files have
        more, with comments)."""
        reference = {}
        for block in fenced_blocks(document("reference.md"), "ini"):
            reference["tarnivello.service" if "[Service]" in block else "tarnivello.timer"] = block
        manual = dict(zip(*[iter(re.split(r"^# /etc/systemd/system/(tarnivello\.\w+)\n",
                                          self.manual_example("[Service]"), flags=re.M)[1:])] * 2))
        for shown_in, units in (("reference.md", reference), ("manual", manual)):
            self.assertEqual(sorted(units), ["tarnivello.service", "tarnivello.timer"], shown_in)
            for name, text in units.items():
                example = self.unit_settings((EXAMPLES / name).read_text())
                for section, settings in self.unit_settings(text).items():
                    for key, value in settings.items():
                        with self.subTest(document=shown_in, unit=name, setting=key):
                            self.assertEqual(example.get(section, {}).get(key), value)


class QuoteListConversion(unittest.TestCase):
    """The reference's conversion of a UTF-8 quote list gives the code page
    437 bytes and the line ends the program needs."""

    @unittest.skipUnless(shutil.which("iconv"), "iconv is missing")
    def test_converted_list_shows_as_written(self):
        program()  # skips without the program
        commands = [line for block in fenced_blocks(document("reference.md"), "sh")
                    for line in block.splitlines() if "CP437//TRANSLIT" in line]
        self.assertEqual(len(commands), 1, commands)
        with Scratch(settings_bytes(), None) as s:
            s.write("quotes.txt", "Caf\u00e9 \u2013 na\u00efve \u00bd\n".encode())
            subprocess.run(commands[0], shell=True, cwd=s.path, check=True, timeout=60,
                           env=dict(os.environ, LC_ALL="C.UTF-8"))
            self.assertEqual(s.read("QUOTES.BBS"), b"Caf\x82 - na\x8bve \xab\r\n")
            status, _, _ = run(s.path)
            self.assertEqual(status, 0)
            self.assertIn(b"\r\nCaf\x82 - na\x8bve \xab\r\n", s.asc())


class ImportExample(unittest.TestCase):
    """The README's import of a fortune file, and the reference's line for
    it, say what the program says."""

    def test_summary_shown_is_the_programs(self):
        program()  # skips without the program
        lines = [line for block in fenced_blocks(document("README.md"), "sh")
                 for line in block.splitlines() if "--import /usr/share/games/fortunes/" in line]
        self.assertEqual(len(lines), 1, lines)
        command, _, said = lines[0].partition("#")
        arguments = command.split()
        if not os.path.isfile(arguments[-1]):
            self.skipTest("%s is missing (the fortunes-min package)" % arguments[-1])
        with Scratch(settings_bytes(), None) as s:
            result = run_with_arguments(arguments[1:], s.path)
        self.assertEqual(result.stdout.decode(), said.strip() + "\n")
        self.assertIn(said.strip(), document("reference.md"))


class Prerequisites(unittest.TestCase):
    def test_readme_lists_every_package_ci_installs(self):
        script = CI_SCRIPT.read_text()
        found = re.search(r"apt-get install((?:[^\n]*\\\n)*[^\n]*)", script)
        installed = {word for word in found.group(1).replace("\\\n", " ").split()
                     if not word.startswith(("-", ">"))}
        self.assertIn("man-db", installed)
        listed = set(re.findall(r"`([a-z0-9][a-z0-9+.-]*)`", " ".join(
            row[1] for row in markdown_table("README.md", ["for", "packages"]))))
        self.assertEqual(sorted(installed - listed), [])


def build_tree():
    """The build tree of the program under test, or None."""
    directory = os.path.dirname(program())
    return directory if os.path.exists(os.path.join(directory, "CMakeCache.txt")) else None


@unittest.skipIf(SANITIZED, "a sanitized program is larger than the one the sizes describe")
@unittest.skipUnless(shutil.which("cmake"), "cmake is missing")
class InstallFromCheckout(unittest.TestCase):
    """The sizes, places and uninstall command of "From a checkout"."""

    def setUp(self):
        program()  # skips without the program
        self.build = build_tree()
        if self.build is None:
            self.skipTest("the program is not in a CMake build tree")
        with open(os.path.join(self.build, "CMakeCache.txt")) as f:
            cache = f.read()
        # No build type is the default, RelWithDebInfo.
        if not re.search(r"^CMAKE_BUILD_TYPE:\w+=(RelWithDebInfo)?$", cache, re.M):
            self.skipTest("not the default (RelWithDebInfo) build the sizes describe")

    def install(self, prefix, *options):
        subprocess.run(["cmake", "--install", self.build, "--prefix", prefix] + list(options),
                       check=True, capture_output=True, timeout=300)
        return os.path.getsize(os.path.join(prefix, "bin", "tarnivello"))

    def assert_near(self, measured, stated, what):
        self.assertLessEqual(abs(measured - stated), SIZE_TOLERANCE * stated,
                             "%s: %d bytes measured, the README says %d" % (
                                 what, measured, stated))

    def test_sizes_and_uninstall_are_as_the_readme_says(self):
        readme = document("README.md")
        text = " ".join(readme.split())
        sizes = re.search(r"without it the installed program is about ([\d.]+) MB, with it "
                          r"about (\d+) KB \(([\d,]+) and ([\d,]+) bytes", text)
        self.assertTrue(sizes, "README.md: the sentence with the sizes did not parse")
        about_full, about_stripped = float(sizes.group(1)) * 1e6, int(sizes.group(2)) * 1e3
        exact_full, exact_stripped = (int(sizes.group(n).replace(",", "")) for n in (3, 4))
        with Scratch() as s:
            full = self.install(s.join("full"))
            for stated in (about_full, exact_full):
                self.assert_near(full, stated, "unstripped")
            stripped = self.install(s.join("stripped"), "--strip")
            for stated in (about_stripped, exact_stripped):
                self.assert_near(stripped, stated, "stripped")
            installed = sorted(os.path.relpath(os.path.join(d, f), s.join("stripped"))
                               for d, _, files in os.walk(s.join("stripped")) for f in files)
            for name in ("share/tarnivello/QUOTES.BBS", "share/tarnivello/TN.CFG",
                         "share/doc/tarnivello/README.md",
                         "share/doc/tarnivello/examples/tarnivello.service"):
                self.assertIn(name, installed)
            # The documents beside the README, with the pictures it shows,
            # so that its links lead somewhere once installed.
            for path in sorted(DOCUMENTS.iterdir()):
                with self.subTest(document=path.name):
                    self.assertIn("share/doc/tarnivello/docs/" + path.name, installed)

            # The README's uninstall command, on the manifest of the last
            # install, leaves only the directories it names.
            commands = [line for block in fenced_blocks(readme, "sh")
                        for line in block.splitlines() if "install_manifest.txt" in line]
            self.assertEqual(len(commands), 1, commands)
            command = commands[0].replace("sudo ", "").replace(
                "build/install_manifest.txt",
                os.path.join(self.build, "install_manifest.txt"))
            subprocess.run(command, shell=True, check=True, timeout=60)
            left = [os.path.join(d, f) for d, _, files in os.walk(s.join("stripped"))
                    for f in files]
            self.assertEqual(left, [])
            left_directories = re.findall(r"`/usr/local/(share/[\w/]+)`", text.split(
                "install_manifest.txt", 2)[2][:400])
            self.assertTrue(left_directories, "README.md: the directories left did not parse")
            for directory in left_directories:
                self.assertTrue(os.path.isdir(s.join("stripped", directory)), directory)


class ScreenClaims(unittest.TestCase):
    """What the documents say a run does with a quote's bytes and with the
    title box's colours."""

    def setUp(self):
        program()  # skips without the program
        self.readme = " ".join(document("README.md").split())
        self.reference = " ".join(document("reference.md").split())
        self.manual = " ".join(manual_text(MANUAL.read_text().splitlines()).split())

    def test_quote_bytes_are_copied_but_nul(self):
        for phrase in ("but for NUL (byte 0), which is dropped",
                       "a UTF-8 byte-order mark at the start of a list",
                       "reach both screens, the plain one too"):
            self.assertIn(phrase, self.reference)
        self.assertIn("but for NUL bytes, which are dropped", self.manual)
        quote = b"\xef\xbb\xbfA \x1b[5;31mblink\x1b[0m\x07 bell\x00nul\x01\ttab"
        with Scratch(settings_bytes(), quote + b"\r\n") as s:
            status, _, _ = run(s.path)
            self.assertEqual(status, 0)
            kept = quote.replace(b"\x00", b"")
            self.assertEqual(s.asc().split(b"\r\n")[7], kept)
            self.assertIn(b"\r\n\x1b[0;1;35m" + kept + b"\r\n", s.ans())

    def test_two_edges_of_the_title_box_are_always_blue(self):
        self.assertIn("the right edge of the author row and the bottom edge of the title "
                      "box are always blue", self.readme)
        settings_page = " ".join(manual_text(SETTINGS_MANUAL.read_text().splitlines()).split())
        self.assertIn("The right edge of the author row and the bottom edge of the title box "
                      "are always blue.", settings_page)
        red_frame = (4,) + tuple(range(2, 10))  # slot 1 red, no other slot blue
        with Scratch(settings_bytes(slots=red_frame), quotes_bytes([b"A quote."])) as s:
            status, _, _ = run(s.path)
            self.assertEqual(status, 0)
            ans = s.ans()
        # Blue once: the author row's right edge, then the whole bottom edge.
        self.assertEqual(ans.count(b"\x1b[0;34m"), 1)
        self.assertRegex(ans, rb"\x1b\[0;34m\x1b\[A\x1b\[\d+C\xb3\r\n\x1b\[\d+C\xd4\xcd+"
                              rb"\r\n\x1b\[A\x1b\[\d+C\xcd+\xbe\r\n")
        self.assertIn(b"\x1b[0;31m", ans)  # the rest of the frame red


class StarterFilesInTheFirstRun(unittest.TestCase):
    """The quick start's commands on the starter files."""

    def test_commands_make_a_run_that_writes_both_screens(self):
        program()  # skips without the program
        readme = document("README.md")
        block = next(block for block in fenced_blocks(readme, "sh")
                     if "/usr/share/tarnivello/TN.CFG" in block)
        lines = [line.split("#")[0].strip() for line in block.splitlines()]
        edit = next(line for line in lines if line.startswith("tarnivello --set directory="))
        quotes = (SOURCE_DIR / "share/QUOTES.BBS").read_bytes()
        count = {"fifty": 50}[re.search(r"a list of (\w+) sayings", " ".join(
            readme.split())).group(1)]
        self.assertEqual(quotes.count(b"\r\n"), count)
        with Scratch((SOURCE_DIR / "share/TN.CFG").read_bytes(), quotes) as s:
            output = s.join("text")
            os.mkdir(output)
            edit = edit.replace("/sbbs/text", output).replace(
                "tarnivello", shlex.quote(program()), 1)
            subprocess.run(edit, shell=True, cwd=s.path, check=True, timeout=60)
            self.assertEqual(s.read("TN.CFG").split(b"\r\n")[2], output.encode())
            status, out, err = run(s.path)
            self.assertEqual((status, err), (0, b""))
            self.assertIn(DONE, out)
            self.assertEqual(names_in(output), ["QUOTE.ANS", "QUOTE.ASC"])


@unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is missing")
class SandboxRating(unittest.TestCase):
    def test_rating_the_reference_gives_is_the_measured_one(self):
        version = subprocess.run(["systemd-analyze", "--version"], capture_output=True,
                                 text=True).stdout.split()[1]
        stated = re.search(r"rates it (\d+\.\d+) \(\"SAFE\"\) with Debian 12's systemd (\d+)",
                           " ".join(document("reference.md").split()))
        self.assertTrue(stated)
        if version != stated.group(2):
            self.skipTest("the reference's rating is that of systemd %s, this is %s"
                          % (stated.group(2), version))
        result = subprocess.run(["systemd-analyze", "security", "--offline=true", "--no-pager",
                                 str(EXAMPLES / "tarnivello.service")],
                                capture_output=True, text=True, timeout=120)
        self.assertIn("Overall exposure level for tarnivello.service: %s " % stated.group(1),
                      result.stdout)


def heading_anchors(text):
    """The anchors of a Markdown text's headings, as the usual renderers
    make them: lower case, punctuation dropped, blanks as hyphens, a second
    heading of the same words numbered ("-1")."""
    anchors, seen = set(), {}
    outside_code = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    for heading in re.findall(r"^#{1,6} +(.+?) *$", outside_code, re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else "%s-%d" % (slug, count))
    return anchors


class Links(unittest.TestCase):
    """A link from one document to another (or to a picture, or within
    itself) leads to a file that exists and, with an anchor, to one of its
    headings: sections moved between the documents keep their links."""

    def test_links_lead_to_a_file_and_a_heading(self):
        checked = 0
        for name in document_names():
            text = document(name)
            here = document_path(name).parent
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"^[a-z]+:", target):
                    continue  # a web address
                path, _, anchor = target.partition("#")
                resolved = (here / path).resolve() if path else document_path(name)
                with self.subTest(document=name, link=target):
                    self.assertTrue(resolved.is_file(), "%s: no such file" % resolved)
                    if anchor:
                        self.assertIn(anchor, heading_anchors(resolved.read_text()))
                checked += 1
        self.assertGreater(checked, 10, "the links did not parse")

    def test_anchors_are_made_as_renderers_make_them(self):
        self.assertEqual(heading_anchors("# Paths: DOS names on Linux\n## QUOTES.BBS\n"
                                         "```\n# not a heading\n```\n## QUOTES.BBS\n"),
                         {"paths-dos-names-on-linux", "quotesbbs", "quotesbbs-1"})


@unittest.skipUnless(shutil.which("groff"), "groff is missing (groff-base)")
class ManualPages(unittest.TestCase):
    def test_pages_render_without_warnings(self):
        for page in (MANUAL, SETTINGS_MANUAL):
            with self.subTest(page=page.name):
                result = subprocess.run(["groff", "-man", "-t", "-ww", "-z", "-Tutf8",
                                         str(page)], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_tables_render_at_80_columns_without_blank_lines(self):
        # As a reader's terminal gets them: 80 columns, formatting dropped.
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith(("MAN", "GROFF"))}
        environment.update(MANWIDTH="80", COLUMNS="80", MANPAGER="cat", PAGER="cat",
                           LC_ALL="C.UTF-8")
        found = 0
        for page in (MANUAL, SETTINGS_MANUAL):
            result = subprocess.run(["man", "-l", str(page)], capture_output=True, text=True,
                                    timeout=60, env=environment)
            self.assertEqual(result.returncode, 0, result.stderr)
            rendered = result.stdout.splitlines()
            for rows in manual_tables(page):
                found += 1
                with self.subTest(page=page.name, table=rows[0]):
                    patterns = [re.compile(r"\s*" + r"\s+".join(map(re.escape, row)) + r"\s*$")
                                for row in rows]
                    first = next((i for i, line in enumerate(rendered)
                                  if patterns[0].match(line)), None)
                    self.assertIsNotNone(first, "the row %r is not in the page" % (rows[0],))
                    shown = rendered[first:first + len(rows)]
                    self.assertEqual([line for p, line in zip(patterns, shown)
                                      if not p.match(line)], [],
                                     "the table as rendered:\n" + "\n".join(shown))
        self.assertGreater(found, 0)  # the colour table at least


if __name__ == "__main__":
    unittest.main()
