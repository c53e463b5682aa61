"""Every step of the run has an address of its own: a failure report names
the segment and offset of the step that failed, so two steps of one segment
at one address would make a report point at the wrong statement.

The addresses are typed by hand in src/generator/. This test reads every
place there that makes a step (p.step, a file's own at(), the start and the
advance of counted_loop) and holds each address to one place, unless the
table of shared addresses below names it with its reason."""

import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
GENERATOR = ROOT / "src" / "generator"

# Addresses that two places use on purpose: (segment name, offset) -> why.
SHARED = {
    ("pick_segment", 0x0040):
        "--line's choice of the line stands in the place of the random draw",
}

# Offsets worked out from a loop's counter: the expression as written, and
# the values its counter takes.
COMPUTED = {
    "0x0010 + 8 * code": ("code", range(1, 16)),
    "0x0014 + 8 * code": ("code", range(1, 16)),
    "0x0030 + 8 * slot": ("slot", range(0, 9)),
}

SEGMENT = r"([a-z_]+_segment)"
NUMBER = r"0x[0-9A-Fa-f]{4}"
STEP = re.compile(r"\bp\.step\(\s*" + SEGMENT + r",\s*(" + NUMBER +
                  r"|static_cast<std::uint16_t>\(([^)]*)\))")
AT_DEFINITION = re.compile(r"auto at = \[&\]\(std::uint16_t offset, auto&& body\) "
                           r"\{ p\.step\(" + SEGMENT + r", offset, body\); \};")
AT = re.compile(r"(?<![\w.])at\(\s*(" + NUMBER + r")\s*,")
LOOP = re.compile(r"\bp\.counted_loop\(\s*" + SEGMENT + r",\s*(" + NUMBER +
                  r"),\s*(" + NUMBER + r")")
NAMED_STEP = re.compile(r"\bp\.step\(\s*([a-z_]+)\.segment,\s*\1\.offset")
LOCATION = re.compile(r"constexpr Location ([a-z_]+)\{\s*" + SEGMENT + r",\s*(" + NUMBER + r")\}")


def line_of(text, index):
    return text.count("\n", 0, index) + 1


def steps_of(name, text):
    """(segment name, offset, where) for every step the source text makes."""
    found = []

    def add(segment, offset, index):
        found.append((segment, offset, f"{name}:{line_of(text, index)}"))

    for m in STEP.finditer(text):
        if m.group(3) is None:
            add(m.group(1), int(m.group(2), 16), m.start())
            continue
        expression = " ".join(m.group(3).split())
        if expression not in COMPUTED:
            raise AssertionError(
                f"{name}:{line_of(text, m.start())}: a step address worked out as "
                f"'{expression}'; name its values in COMPUTED")
        counter, values = COMPUTED[expression]
        for value in values:
            add(m.group(1), eval(expression, {}, {counter: value}), m.start())
    definition = AT_DEFINITION.search(text)
    for m in AT.finditer(text):
        if definition is None:
            raise AssertionError(f"{name}: at() is used but not defined the usual way")
        add(definition.group(1), int(m.group(1), 16), m.start())
    for m in LOOP.finditer(text):
        add(m.group(1), int(m.group(2), 16), m.start())
        add(m.group(1), int(m.group(3), 16), m.start())
    locations = {m.group(1): (m.group(2), int(m.group(3), 16)) for m in LOCATION.finditer(text)}
    for m in NAMED_STEP.finditer(text):
        segment, offset = locations[m.group(1)]
        add(segment, offset, m.start())
    return found


def all_steps():
    steps = []
    for path in sorted(GENERATOR.glob("*.cpp")):
        if not path.name.endswith("_test.cpp"):
            steps += steps_of(str(path.relative_to(ROOT)), path.read_text())
    return steps


class StepAddressTest(unittest.TestCase):
    def test_every_step_address_is_used_once_in_its_segment(self):
        places = {}
        for segment, offset, where in all_steps():
            places.setdefault((segment, offset), []).append(where)
        clashes = [f"{segment} {offset:04X}: {', '.join(where)}"
                   for (segment, offset), where in sorted(places.items())
                   if len(set(where)) > 1 and (segment, offset) not in SHARED]
        self.assertEqual(clashes, [])

    def test_the_scan_sees_the_steps(self):
        # A scan that matched nothing would pass the test above: the run's
        # own steps must be among what it sees.
        seen = {(segment, offset) for segment, offset, _ in all_steps()}
        for step in [("run_segment", 0x0010), ("run_segment", 0x00E0), ("settings_segment", 0x0070),
                     ("colour_segment", 0x008C), ("ansi_segment", 0x0058), ("plain_segment", 0x0048),
                     ("setup_segment", 0x00C0), ("pick_segment", 0x0058)]:
            self.assertIn(step, seen)

    def test_every_shared_address_is_still_shared(self):
        places = {}
        for segment, offset, where in all_steps():
            places.setdefault((segment, offset), set()).add(where)
        for shared in SHARED:
            self.assertGreater(len(places.get(shared, ())), 1, f"{shared} is no longer shared")

    def test_the_scan_tells_two_places_apart_and_refuses_an_unknown_expression(self):
        text = ("void f(Program& p) {\n"
                "  p.step(run_segment, 0x0010, [&] {});\n"
                "  p.step(run_segment, 0x0010, [&] {});\n}\n")
        found = steps_of("probe.cpp", text)
        self.assertEqual([(s, o) for s, o, _ in found], [("run_segment", 0x10)] * 2)
        self.assertNotEqual(found[0][2], found[1][2])
        with self.assertRaisesRegex(AssertionError, "name its values"):
            steps_of("probe.cpp", "p.step(run_segment, static_cast<std::uint16_t>(0x0020 + n), [&] {});")


if __name__ == "__main__":
    unittest.main()
