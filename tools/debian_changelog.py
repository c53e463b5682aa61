#!/usr/bin/python3
"""Writes debian/changelog from CHANGELOG.md and VERSION, so the package's
change log and version have one source.

Each released "## [x.y.z] - yyyy-mm-dd" section of CHANGELOG.md becomes one
Debian entry: its leading paragraphs are items of their own, each "### Kind"
heading an item whose list entries are sub-items. Entries are signed by the
Maintainer of debian/control at midnight UTC of the release day. VERSION must
name the newest released section.

  tools/debian_changelog.py            print the Debian change log
  tools/debian_changelog.py --write    write it to debian/changelog
  tools/debian_changelog.py --check    fail when debian/changelog differs
Options: --root DIR (the source tree; default: this tool's parent directory).
"""
import argparse
import datetime
import difflib
import pathlib
import re
import sys
import textwrap

WIDTH = 78
DISTRIBUTION = "unstable"
URGENCY = "medium"

RELEASE = re.compile(r"^## \[?(?P<version>[0-9][^\]\s]*)\]?\s+-\s+(?P<date>\d{4}-\d{2}-\d{2})\s*$")
UNRELEASED = re.compile(r"^## \[?Unreleased\]?\s*$", re.IGNORECASE)
KIND = re.compile(r"^### (?P<kind>.+?)\s*$")
ITEM = re.compile(r"^[-*] (?P<text>.*)$")
LINK_DEFINITION = re.compile(r"^\[[^\]]+\]:\s")


class ChangelogError(Exception):
    pass


def plain(text):
    """Markdown inline markup as plain text: code spans lose their backticks
    but keep their blanks, links keep their text, emphasis goes; elsewhere
    runs of white space become one blank."""
    pieces = re.split(r"`([^`]*)`", text)
    for i in range(0, len(pieces), 2):
        piece = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", pieces[i])
        piece = re.sub(r"(\*\*|__)(.+?)\1", r"\2", piece)
        pieces[i] = re.sub(r"\s+", " ", piece)
    return "".join(pieces).strip()


def parse(markdown):
    """The released sections, newest first: (version, date, blocks), where a
    block is ("text", paragraph) or ("kind", heading, [item, ...])."""
    releases = []
    blocks = None
    lines = []      # the lines of the paragraph or list item being read

    def flush():
        if lines and blocks is not None:
            text = plain(" ".join(lines))
            if blocks and blocks[-1][0] == "kind":
                blocks[-1][2].append(text)
            else:
                blocks.append(("text", text))
        lines.clear()

    for line in markdown.splitlines():
        if line.startswith("## "):
            flush()
            found = RELEASE.match(line)
            if found:
                blocks = []
                releases.append((found["version"], found["date"], blocks))
            elif UNRELEASED.match(line):
                blocks = None
            else:
                raise ChangelogError(f"CHANGELOG.md: not a release heading: {line!r}")
        elif blocks is None:
            continue
        elif KIND.match(line):
            flush()
            blocks.append(("kind", plain(KIND.match(line)["kind"]), []))
        elif ITEM.match(line):
            flush()
            lines.append(ITEM.match(line)["text"])
        elif not line.strip() or LINK_DEFINITION.match(line):
            flush()
        else:
            lines.append(line.strip())
    flush()
    return releases


def wrapped(text, first, rest):
    return textwrap.wrap(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def control_field(control, name):
    found = re.search(rf"^{name}:[ \t]*(.+)$", control, re.MULTILINE)
    if not found:
        raise ChangelogError(f"debian/control has no {name} field")
    return found.group(1).strip()


def debian_changelog(root):
    root = pathlib.Path(root)
    version = (root / "VERSION").read_text().strip()
    control = (root / "debian/control").read_text()
    source = control_field(control, "Source")
    maintainer = control_field(control, "Maintainer")
    releases = parse((root / "CHANGELOG.md").read_text())
    if not releases:
        raise ChangelogError("CHANGELOG.md has no released version")
    if releases[0][0] != version:
        raise ChangelogError(f"VERSION is {version}, but the newest release in "
                             f"CHANGELOG.md is {releases[0][0]}")
    entries = []
    for index, (release, date, blocks) in enumerate(releases):
        # Releases of one day go an hour apart, the oldest at midnight, so
        # that each entry is newer than the one before it, as dpkg and
        # lintian ask; an entry keeps its time when a later one is added.
        earlier_that_day = sum(1 for older in releases[index + 1:] if older[1] == date)
        day = datetime.datetime.strptime(date, "%Y-%m-%d") + datetime.timedelta(
            hours=earlier_that_day)
        lines = [f"{source} ({release}) {DISTRIBUTION}; urgency={URGENCY}", ""]
        for block in blocks:
            if block[0] == "text":
                lines += wrapped(block[1], "  * ", "    ")
            else:
                lines.append(f"  * {block[1]}:")
                for item in block[2]:
                    lines += wrapped(item, "    - ", "      ")
        if len(lines) == 2:
            raise ChangelogError(f"CHANGELOG.md: release {release} says nothing")
        stamp = day.strftime("%a, %d %b %Y %H:%M:%S +0000")
        lines += ["", f" -- {maintainer}  {stamp}"]
        entries.append("\n".join(lines) + "\n")
    return "\n".join(entries)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--write", action="store_true", help="write debian/changelog")
    action.add_argument("--check", action="store_true",
                        help="fail when debian/changelog differs")
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path, help="the source tree")
    options = parser.parse_args()
    try:
        text = debian_changelog(options.root)
    except (ChangelogError, OSError) as error:
        print(f"debian_changelog: {error}", file=sys.stderr)
        return 1
    target = options.root / "debian/changelog"
    if options.write:
        target.write_text(text)
    elif options.check:
        committed = target.read_text() if target.exists() else ""
        if committed != text:
            sys.stderr.writelines(difflib.unified_diff(
                committed.splitlines(True), text.splitlines(True),
                "debian/changelog", "from CHANGELOG.md and VERSION"))
            print("debian_changelog: debian/changelog is out of date; "
                  "run tools/debian_changelog.py --write", file=sys.stderr)
            return 1
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
