"""The layers of the sources: every #include "..." edge in src/ and fuzz/
runs one way, as the libraries in CMakeLists.txt are linked.

  app -> generator -> services -> host interfaces
  app -> posix -> host interfaces, terminal translation
  terminal translation -> the PC data types (screen, keys, code page, UTF-8) only

Tests (and fuzz targets) of a layer may also use the in-memory fakes and
the test-support headers of their layer or a lower one."""

import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"

# The folder of each layer, below src/.
LAYER_OF_FOLDER = {
    "app": "app",
    "generator": "generator",
    "services": "services",
    "platform/host": "host",
    "platform/host/fakes": "fakes",
    "platform/translation": "translation",
    "platform/posix": "posix",
    "testing": "testing",
}

# What each layer's own code may include, beside itself.
MAY_INCLUDE = {
    "app": {"generator", "services", "host", "posix"},
    "generator": {"services", "host"},
    "services": {"host"},
    "posix": {"host", "translation"},
    "translation": {"pc_types"},
    "host": set(),
    "fakes": {"host"},
}

# The headers of the host interfaces that are PC data types (and the UTF-8
# the host speaks), not interfaces.
PC_DATA_TYPES = {"platform/host/screen.hpp", "platform/host/keys.hpp",
                 "platform/host/cp437_glyphs.hpp", "platform/host/utf8.hpp"}

# Below each layer, transitively: whose test-support headers its tests use.
BELOW = {
    "app": {"app", "generator", "services", "host", "posix", "translation"},
    "generator": {"generator", "services", "host"},
    "services": {"services", "host"},
    "posix": {"posix", "host", "translation"},
    "translation": {"translation", "host"},
    "host": {"host"},
    "fakes": {"fakes", "host"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of_header(name):
    folder = str(pathlib.PurePosixPath(name).parent)
    return LAYER_OF_FOLDER.get(folder)


def includes_of(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def testing_header_layers():
    """The highest layers a test-support header reaches, found from what it
    includes (through other test-support headers too)."""
    reach = {}

    def visit(name, seen=()):
        if name in reach:
            return reach[name]
        layers = set()
        for included in includes_of(SRC / name):
            layer = layer_of_header(included)
            if layer == "testing" and included not in seen:
                layers |= visit(included, seen + (name,))
            elif layer is not None and layer != "fakes":
                layers.add(layer)
        reach[name] = layers
        return layers

    for path in sorted((SRC / "testing").glob("*.hpp")):
        visit(f"testing/{path.name}")
    return reach


class IncludeEdges(unittest.TestCase):
    def edges(self):
        for path in sorted(SRC.rglob("*")):
            if path.suffix not in (".cpp", ".hpp", ".inc"):
                continue
            relative = path.relative_to(SRC).as_posix()
            folder = str(pathlib.PurePosixPath(relative).parent)
            for included in includes_of(path):
                yield relative, folder, included

    def test_every_source_sits_in_a_layer(self):
        for relative, folder, _ in self.edges():
            if relative == "main.cpp":
                continue
            self.assertIn(folder, LAYER_OF_FOLDER, f"{relative}: a folder of no layer")

    def test_every_include_runs_down_the_layers(self):
        support = testing_header_layers()
        wrong = []
        for relative, folder, included in self.edges():
            if not (SRC / included).exists():
                wrong.append(f"{relative} -> {included}: no such header below src/")
                continue
            if relative == "main.cpp":
                if included != "app/entry.hpp":
                    wrong.append(f"{relative} -> {included}: main calls the top only")
                continue
            layer = LAYER_OF_FOLDER[folder]
            target = layer_of_header(included)
            if layer == "testing" or target == layer:
                continue
            is_test = relative.endswith("_test.cpp")
            if is_test and target == "fakes":
                continue
            if is_test and target == "testing":
                beyond = support[included] - BELOW[layer]
                if beyond:
                    wrong.append(f"{relative} -> {included}: reaches {sorted(beyond)}")
                continue
            allowed = MAY_INCLUDE[layer]
            if target == "host" and "pc_types" in allowed and included in PC_DATA_TYPES:
                continue
            if target not in allowed:
                wrong.append(f"{relative} -> {included}: {layer} may not use {target}")
        self.assertEqual(wrong, [])

    def test_fuzz_targets_use_no_test_support_beyond_their_libraries(self):
        # A fuzz target is a test of the layers it links (fuzz/targets).
        library_layer = {
            "tarnivello_services": "services",
            "tarnivello_generator": "generator",
            "tarnivello_translation": "translation",
            "tarnivello_posix": "posix",
            "tarnivello_fakes": "fakes",
        }
        support = testing_header_layers()
        wrong = []
        for line in (ROOT / "fuzz" / "targets").read_text().splitlines():
            if not re.match(r"[a-z]", line):
                continue
            target, *libraries = line.split()
            reach = set()
            for library in libraries:
                reach |= BELOW[library_layer[library]]
            for included in includes_of(ROOT / "fuzz" / f"{target}.cpp"):
                layer = layer_of_header(included)
                if layer is None or layer == "fakes":
                    continue
                layers = support[included] if layer == "testing" else {layer}
                if layers - reach:
                    wrong.append(f"{target} -> {included}: not linked")
        self.assertEqual(wrong, [])

    def test_test_support_headers_have_distinct_names(self):
        names = [p.name for p in SRC.rglob("*.hpp")]
        self.assertEqual(sorted(set(n for n in names if names.count(n) > 1)), [])
        stray = [p.relative_to(SRC).as_posix() for p in SRC.rglob("*.hpp")
                 if ("test_support" in p.name or "fixture" in p.name)
                 and p.parent != SRC / "testing"]
        self.assertEqual(stray, [])


if __name__ == "__main__":
    unittest.main()
