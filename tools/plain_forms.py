#!/usr/bin/python3
"""Writes the table of plain forms: for each character that code page 437
lacks, the code page 437 bytes a quote list writes in its place.

Usage: plain_forms.py [UCD_DIR] > src/platform/translation/plain_forms_table.cpp

The table is made from the Unicode character database at one pinned
version, UNICODE_VERSION below: Debian's `unicode-data` package 15.0.0-1,
which installs it in /usr/share/unicode (the default UCD_DIR). A database
of another version is refused, so the committed table changes only when
this pin does. The code page is read from src/platform/host/cp437_glyphs.hpp,
the program's one table of it.

What a character becomes, in the order tried:
- the hand lists below: TYPOGRAPHIC (punctuation written plainly since the
  first import: counted as no plain form, kept by --import-exact), SYMBOLS
  (the usual ASCII spellings), LETTERS (letters with marks that have no
  decomposition: ø, ł, đ ...), ICAO_CYRILLIC (ICAO Doc 9303's table, the
  Latin of passports) and ELOT_GREEK (ELOT 743's letters);
- a combining mark of the Latin, Greek and Cyrillic blocks: nothing (the
  letter it sits on is written bare);
- the character's decomposition, canonical or compatibility (not the
  Arabic positional forms), each part in its code page 437 form or its own
  plain form: ã is a and a tilde, so a; ǖ is ü and a macron, so ü; ﬁ is fi;
  a decomposition that is a blank and marks alone (the spacing accents) is
  no form unless a hand list names it;
- else none: the quote holding it is left out.
A Greek letter is always given its Latin form (a Greek word is written
wholly in Latin), and the code page's own Greek-looking signs are listed
apart for a Greek letter that stands alone (π, Σ, µ). The code page's
letters made of a letter and one mark are listed too, for a text that
writes the mark apart (e and U+0301 is é).
"""

import re
import sys
from pathlib import Path

UNICODE_VERSION = "15.0.0"
DEFAULT_UCD = "/usr/share/unicode"
ROOT = Path(__file__).resolve().parent.parent
GLYPHS = ROOT / "src" / "platform" / "host" / "cp437_glyphs.hpp"

# Punctuation the import has always written the plain way.
TYPOGRAPHIC = {
    0x00A0: " ",    # no-break space
    0x00AD: "",     # soft hyphen: shown only where a line breaks
    **{c: " " for c in range(0x2000, 0x200B)},   # en quad to hair space
    **{c: "-" for c in range(0x2010, 0x2016)},   # hyphens, figure, en and em dash, bar
    **{c: "'" for c in range(0x2018, 0x201C)},   # single quotation marks
    **{c: '"' for c in range(0x201C, 0x2020)},   # double quotation marks
    0x2026: "...",  # horizontal ellipsis
    0x202F: " ",    # narrow no-break space
    0x2032: "'",    # prime
    0x2033: '"',    # double prime
    0x2039: "<",    # single angle quotation marks
    0x203A: ">",
    0x205F: " ",    # medium mathematical space
    0x2212: "-",    # minus sign
    0x3000: " ",    # ideographic space
}

# Symbols as their usual ASCII spellings.
SYMBOLS = {
    0x00A6: "|",     # broken bar
    0x00A8: '"',     # diaeresis
    0x00A9: "(C)",   # copyright sign
    0x00AE: "(R)",   # registered sign
    0x00AF: "-",     # macron
    0x00B4: "'",     # acute accent
    0x00B8: ",",     # cedilla
    0x00D7: "x",     # multiplication sign
    0x02B9: "'",     # modifier letter prime
    0x02BA: '"',     # modifier letter double prime
    0x02BB: "'",     # modifier letters turned comma, apostrophe, reversed comma
    0x02BC: "'",
    0x02BD: "'",
    0x02C6: "^",     # modifier letter circumflex
    0x02C8: "'",     # modifier letter vertical line
    0x02CB: "`",     # modifier letter grave
    0x02DC: "~",     # small tilde
    0x2016: "||",    # double vertical line
    0x2020: "+",     # dagger
    0x2022: "*",     # bullet
    0x2023: ">",     # triangular bullet
    0x2035: "`",     # reversed prime
    0x2043: "-",     # hyphen bullet
    0x2044: "/",     # fraction slash
    0x20AC: "EUR",   # euro sign
    0x2190: "<-",    # arrows
    0x2191: "^",
    0x2192: "->",
    0x2193: "v",
    0x2194: "<->",
    0x21D0: "<=",
    0x21D2: "=>",
    0x21D4: "<=>",
    0x2215: "/",     # division slash
    0x2217: "*",     # asterisk operator
    0x2223: "|",     # divides
    0x223C: "~",     # tilde operator
    0x2260: "!=",    # not equal to
}

# Letters with marks that have no decomposition, as their base letters.
LETTERS = {
    0x00D0: "D", 0x00F0: "d",     # eth
    0x00D8: "O", 0x00F8: "o",     # o with stroke
    0x00DE: "TH", 0x00FE: "th",   # thorn
    0x0110: "D", 0x0111: "d",     # d with stroke
    0x0126: "H", 0x0127: "h",     # h with stroke
    0x0131: "i",                  # dotless i
    0x0138: "k",                  # kra
    0x0141: "L", 0x0142: "l",     # l with stroke
    0x014A: "NG", 0x014B: "ng",   # eng
    0x0152: "OE", 0x0153: "oe",   # ligature oe
    0x0166: "T", 0x0167: "t",     # t with stroke
    0x0180: "b",                  # b with stroke
    0x01B5: "Z", 0x01B6: "z",     # z with stroke
    0x01E4: "G", 0x01E5: "g",     # g with stroke
    0x1E9E: "SS",                 # capital sharp s
}

# ICAO Doc 9303, the Latin of machine-readable passports: the capitals
# (the small letters are the same, in small letters).
ICAO_CYRILLIC = {
    0x0402: "D", 0x0404: "IE", 0x0405: "DZ", 0x0406: "I", 0x0408: "J", 0x0409: "LJ",
    0x040A: "NJ", 0x040B: "C", 0x040F: "DZ", 0x0490: "G",
    0x0410: "A", 0x0411: "B", 0x0412: "V", 0x0413: "G", 0x0414: "D", 0x0415: "E",
    0x0416: "ZH", 0x0417: "Z", 0x0418: "I", 0x0419: "I", 0x041A: "K", 0x041B: "L",
    0x041C: "M", 0x041D: "N", 0x041E: "O", 0x041F: "P", 0x0420: "R", 0x0421: "S",
    0x0422: "T", 0x0423: "U", 0x0424: "F", 0x0425: "KH", 0x0426: "TS", 0x0427: "CH",
    0x0428: "SH", 0x0429: "SHCH", 0x042A: "IE", 0x042B: "Y", 0x042C: "", 0x042D: "E",
    0x042E: "IU", 0x042F: "IA",
}

# ELOT 743, the Greek standard's transliteration: the capitals (the small
# letters are the same, in small letters; final sigma as sigma).
ELOT_GREEK = {
    0x0391: "A", 0x0392: "V", 0x0393: "G", 0x0394: "D", 0x0395: "E", 0x0396: "Z",
    0x0397: "I", 0x0398: "TH", 0x0399: "I", 0x039A: "K", 0x039B: "L", 0x039C: "M",
    0x039D: "N", 0x039E: "X", 0x039F: "O", 0x03A0: "P", 0x03A1: "R", 0x03A3: "S",
    0x03A4: "T", 0x03A5: "Y", 0x03A6: "F", 0x03A7: "CH", 0x03A8: "PS", 0x03A9: "O",
}

# The blocks of combining marks written as nothing: those that sit on
# Latin, Greek and Cyrillic letters.
DROPPED_MARKS = [(0x0300, 0x036F), (0x0483, 0x0489), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF),
                 (0x20D0, 0x20FF), (0xFE20, 0xFE2F)]

# Decompositions not followed: the Arabic positional forms.
SKIPPED_TAGS = {"<initial>", "<medial>", "<final>", "<isolated>"}

# The flags of an entry; the same values as in plain_forms.hpp.
TYPOGRAPHIC_FLAG = 1   # written so by --import-exact too, and not counted
CAPITAL = 2            # a capital letter: a form of several letters may be Title-cased
GREEK = 4              # a Greek letter, written in Latin inside a Greek word
GREEK_VOWEL = 8        # α ε η ο: an υ after it is written u
GREEK_UPSILON = 16     # υ without dialytika
STEP = 32              # a range whose one-byte form counts up with the code
LONGEST = 8            # the longest form: longest_plain_form in plain_forms.hpp
SPAN_BITS = 11         # the bits of an entry's span: Entry::span in plain_forms_table.hpp


def fail(message):
    sys.exit("plain_forms.py: " + message)


def code_page():
    """Each character code page 437 writes as itself, and its byte."""
    text = GLYPHS.read_text(encoding="utf-8")
    glyphs = ""
    for name in ("control_glyphs", "printable_glyphs", "high_glyphs"):
        found = re.search(name + r' =((?:\s*"(?:[^"\\]|\\.)*")+)', text)
        if not found:
            fail("no %s in %s" % (name, GLYPHS))
        for literal in re.findall(r'"((?:[^"\\]|\\.)*)"', found.group(1)):
            glyphs += re.sub(r"\\(.)", r"\1", literal)
    if len(glyphs) != 256:
        fail("%s holds %d glyphs, not 256" % (GLYPHS, len(glyphs)))
    return {glyphs[b]: b for b in range(256) if 32 <= b < 255 and b != 127}


def database(ucd):
    ucd = Path(ucd)
    age = ucd / "DerivedAge.txt"
    try:
        first = age.open(encoding="utf-8").readline()
    except OSError as error:
        fail("cannot read the database's version: %s" % error)
    version = re.match(r"# DerivedAge-(\d+\.\d+\.\d+)\.txt", first)
    if not version or version.group(1) != UNICODE_VERSION:
        fail("%s is not version %s of the character database" % (ucd, UNICODE_VERSION))
    characters = {}
    for line in (ucd / "UnicodeData.txt").open(encoding="utf-8"):
        fields = line.rstrip("\n").split(";")
        characters[int(fields[0], 16)] = (fields[1], fields[2], fields[5])
    return characters


class Forms:
    def __init__(self, characters, cp437):
        self.characters = characters
        self.cp437 = cp437
        self.hand = dict(TYPOGRAPHIC)
        self.hand.update(SYMBOLS)
        self.hand.update(LETTERS)
        for table in (ICAO_CYRILLIC, ELOT_GREEK):
            for code, latin in table.items():
                self.hand[code] = latin
                small = self.small_of(code)
                if small is not None:
                    self.hand[small] = latin.lower()
        self.hand[0x03C2] = "s"  # final sigma
        self.memo = {}

    def small_of(self, code):
        name = self.characters[code][0]
        return self.named(name.replace("CAPITAL LETTER", "SMALL LETTER"))

    def named(self, name):
        if not hasattr(self, "by_name"):
            self.by_name = {entry[0]: code for code, entry in self.characters.items()}
        return self.by_name.get(name)

    def greek(self, code):
        name, category, _ = self.characters.get(code, ("", "", ""))
        return name.startswith("GREEK") and category.startswith("L")

    def form(self, code):
        """The character's form as text the code page holds, or None."""
        if code not in self.memo:
            self.memo[code] = None  # a decomposition never loops, but stay safe
            self.memo[code] = self.find(code)
        return self.memo[code]

    def find(self, code):
        char = chr(code)
        if code in self.hand:
            return self.hand[code]
        if char in self.cp437 and not self.greek(code):
            return char
        if any(first <= code <= last for first, last in DROPPED_MARKS):
            return ""
        if code not in self.characters:
            return None
        decomposition = self.characters[code][2].split()
        if not decomposition or decomposition[0] in SKIPPED_TAGS:
            return None
        if decomposition[0].startswith("<"):
            decomposition = decomposition[1:]
        parts = [int(part, 16) for part in decomposition]
        if parts[0] == 0x20 and len(parts) > 1:
            return None  # a spacing accent
        # A sign made of a Greek letter (Ω, the ohm sign) stays a sign.
        forms = [chr(part) if chr(part) in self.cp437 and not self.greek(code)
                 else self.form(part) for part in parts]
        if any(form is None for form in forms):
            return None
        return "".join(forms)

    def flags(self, code):
        name, category, _ = self.characters.get(code, ("", "", ""))
        flags = 0
        if code in TYPOGRAPHIC:
            flags |= TYPOGRAPHIC_FLAG
        if category == "Lu":
            flags |= CAPITAL
        if self.greek(code):
            flags |= GREEK
            letter = re.match(r"GREEK (?:SMALL|CAPITAL) LETTER (\w+)", name)
            if letter and "DIALYTIKA" not in name:
                if letter.group(1) in ("ALPHA", "EPSILON", "ETA", "OMICRON"):
                    flags |= GREEK_VOWEL
                elif letter.group(1) == "UPSILON":
                    flags |= GREEK_UPSILON
        return flags


def entries(forms):
    """(code, bytes, flags) for every character with a plain form."""
    rows = []
    for code in sorted(set(forms.characters) | set(forms.hand)):
        char = chr(code)
        if char in forms.cp437 and not forms.greek(code):
            continue
        form = forms.form(code)
        if form is None:
            continue
        rows.append((code, bytes(forms.cp437[c] for c in form), forms.flags(code)))
    return rows


def ranges(rows):
    """Runs of codes with the same form, or with one-byte forms counting up."""
    runs = []
    for code, text, flags in rows:
        if runs:
            first, last, run_text, run_flags = runs[-1]
            if code == last + 1 and (run_flags & ~STEP) == flags:
                if text == run_text and not run_flags & STEP:
                    runs[-1] = (first, code, run_text, run_flags)
                    continue
                if (len(text) == 1 and len(run_text) == 1 and (last == first or run_flags & STEP)
                        and text[0] == run_text[0] + (code - first)):
                    runs[-1] = (first, code, run_text, run_flags | STEP)
                    continue
        runs.append((code, code, text, flags))
    return runs


def literal(data):
    """A C++ string literal of the bytes, octal escapes for all but letters and digits."""
    out = ""
    for byte in data:
        char = chr(byte)
        out += char if char.isascii() and (char.isalnum() or char in " .,:;!()<>=+-*/|^~`'") \
            else "\\%03o" % byte
    return '"' + out + '"'


def compositions(forms):
    """(mark, base byte, composed byte) for each letter of the code page made
    of a letter of it and one combining mark (e and U+0301 make é), sorted:
    a letter written with its mark apart is written as the code page's."""
    made = []
    for char, byte in forms.cp437.items():
        parts = forms.characters.get(ord(char), ("", "", ""))[2].split()
        if len(parts) != 2 or parts[0].startswith("<"):
            continue
        base = chr(int(parts[0], 16))
        if base in forms.cp437:
            made.append((int(parts[1], 16), forms.cp437[base], byte))
    return sorted(made)


def alone(forms):
    """The Greek letters that stand alone as a sign of the code page: its
    own Greek-looking glyphs, and those a glyph of it decomposes to (µ)."""
    signs = {}
    for char, byte in forms.cp437.items():
        code = ord(char)
        if forms.greek(code):
            signs[code] = byte
        parts = forms.characters.get(code, ("", "", ""))[2].split()
        if len(parts) == 2 and parts[0].startswith("<") and forms.greek(int(parts[1], 16)):
            signs.setdefault(int(parts[1], 16), byte)
    return sorted(signs.items())


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_UCD
    forms = Forms(database(ucd), code_page())
    runs = ranges(entries(forms))
    pool = b""
    offsets = {}
    for _, _, text, _ in runs:
        if text not in offsets:
            found = pool.find(text)
            offsets[text] = found if found >= 0 and text else len(pool)
            if found < 0:
                pool += text
    if any(len(text) > LONGEST for _, _, text, _ in runs):
        fail("a form is longer than the %d bytes the table's reader holds" % LONGEST)
    if any(last - first >= 1 << SPAN_BITS for first, last, _, _ in runs):
        fail("a range is longer than the table's entry holds")
    if len(pool) >= 1 << 16:
        fail("the forms' text is too long for the table")
    out = sys.stdout
    out.write("// Made by tools/plain_forms.py from the Unicode character database %s;\n"
              "// do not edit: run the tool again.\n" % UNICODE_VERSION)
    out.write('#include "platform/translation/plain_forms_table.hpp"\n\n'
              "namespace tarnivello::platform::plain_forms_table {\n\n")
    out.write("const char text[] =\n")
    out.write("\n".join("    " + literal(pool[at:at + 48]) for at in range(0, len(pool), 48)))
    out.write(";\n\nconst Entry entries[] = {\n")
    for first, last, text, flags in runs:
        out.write("    {0x%04X, %d, %d, %d, %d},\n"
                  % (first, last - first, offsets[text], len(text), flags))
    out.write("};\nconst std::size_t entry_count = sizeof entries / sizeof entries[0];\n\n")
    out.write("const Sign signs[] = {\n")
    for code, byte in alone(forms):
        out.write("    {0x%04X, %d},\n" % (code, byte))
    out.write("};\nconst std::size_t sign_count = sizeof signs / sizeof signs[0];\n\n")
    out.write("const Composition compositions[] = {\n")
    for mark, base, composed in compositions(forms):
        out.write("    {0x%04X, %d, %d},\n" % (mark, base, composed))
    out.write("};\nconst std::size_t composition_count =\n"
              "    sizeof compositions / sizeof compositions[0];\n\n"
              "}  // namespace tarnivello::platform::plain_forms_table\n")


if __name__ == "__main__":
    main()
