# Thin wrapper over CMake: `make run` builds and runs the program on the
# sample data, `make test` builds everything and runs every test and the
# fuzz targets, `make package` builds the Debian package.
BUILD   ?= build
ASAN    ?= build-asan
PORTABLE ?= build-portable
JOBS    ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all build run test unit-test asan-test portable-scan-test bench fuzz package changelog clean

all: build

build:
	cmake -S . -B $(BUILD) -DTARNIVELLO_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p sample/screens
	cd sample && ../$(BUILD)/tarnivello
	@echo "Screens written to sample/screens/QUOTE.ANS and sample/screens/QUOTE.ASC"

# Each test run ends with what it skipped and why (tools/skip_summary.py),
# passed or not.
unit-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS); status=$$?; \
	  tools/skip_summary.py $(BUILD); exit $$status

asan-test:
	cmake -S . -B $(ASAN) -DTARNIVELLO_WERROR=ON -DTARNIVELLO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS); status=$$?; \
	  tools/skip_summary.py $(ASAN); exit $$status

# The reader's portable line scans, the ones a host without SSE2 gets,
# forced on in a sanitized build of its own: the vector scans are not built
# there, and every unit test runs on the portable ones.
portable-scan-test:
	cmake -S . -B $(PORTABLE) -DTARNIVELLO_WERROR=ON -DTARNIVELLO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTARNIVELLO_PORTABLE_SCAN=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(PORTABLE) -j $(JOBS) --target unit_tests
	$(PORTABLE)/unit_tests --gtest_brief=1 --gtest_output=xml:$(PORTABLE)/unit_tests.xml

# The skips of every build, once more at the end.
test: unit-test asan-test portable-scan-test fuzz
	@echo "What the tests skipped:"
	@tools/skip_summary.py $(BUILD) $(ASAN) $(PORTABLE)

# Every fuzz target runs FUZZ_SECONDS, all at once, in build-fuzz.
fuzz:
	tools/fuzz.sh $(FUZZ_SECONDS)

# The Debian package, built by dpkg-buildpackage from a copy of the tree:
# $(BUILD)/tarnivello_<version>_<arch>.deb (tools/package.sh).
package:
	JOBS=$(JOBS) tools/package.sh $(BUILD)

# debian/changelog is made from CHANGELOG.md and VERSION.
changelog:
	tools/debian_changelog.py --write

# The benchmark of whole runs (tools/bench.py); BENCH_ARGS passes options,
# e.g. BENCH_ARGS="--dir /dev/shm --rounds 8", and BENCH_PROGRAM another
# program (such as the installed one).
BENCH_PROGRAM ?= $(BUILD)/tarnivello
bench: build
	tools/bench.sh $(BENCH_PROGRAM) $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN) $(PORTABLE) build-fuzz
