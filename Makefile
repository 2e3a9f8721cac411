# Entry points for a new user: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
DEMO_DIR ?= demo-out
FUZZ_BUILD_DIR ?= build-libfuzzer
FUZZ_SECONDS ?= 60
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_ZIP ?= dist/corvane-windows-x86_64.zip

.PHONY: demo test deps build build-asan bench bench-scaling bench-view bench-python bench-persistence \
  bench-huge fuzz windows \
  test-windows

# corvane-view and its browser tests need Node.js, the viewer's npm packages and Chromium.
deps:
	CORVANE_VIEW_DEPS=1 bash scripts/install-deps.sh

# The Python module is built for Debian's interpreter, which has Debian's numpy and pytest
# (another python3 may come first on PATH).
PYTHON ?= /usr/bin/python3

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=$(PYTHON)
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD_DIR) $(DEMO_DIR)

test: build build-asan
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: deps
	bash bench/run.sh
	bash bench/scaling.sh

# The Euclidean road on one thread against every core, stage by stage (run it on an idle machine).
bench-scaling: deps
	bash bench/scaling.sh

# The Python module against the executable on the same 10^6-point runs.
bench-python: build
	$(PYTHON) bench/python_module.py $(BUILD_DIR) bench/work
	$(PYTHON) bench/python_sweep.py $(BUILD_DIR)

# Persistence on the 10^6-point torus: corvane with and without --persistence, and ripser.
bench-persistence: build
	CORVANE_BENCH_DEPS=1 bash scripts/install-deps.sh
	$(PYTHON) bench/persistence.py $(BUILD_DIR) bench/work/persistence

# The torus at 10^7 and 10^8 points from .npy files: the scale goals (about 16 GB; run it alone).
bench-huge: deps
	bash bench/huge.sh

# corvane-view: writing and opening the page of a large complex.
bench-view:
	bash bench/view.sh

# Every fuzz target for FUZZ_SECONDS each, in parallel; needs clang and its fuzzer runtime.
fuzz:
	CORVANE_FUZZ_DEPS=1 bash scripts/install-deps.sh
	cmake -S tests/fuzz -B $(FUZZ_BUILD_DIR) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	bash tests/fuzz/run.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# Cross-built for 64-bit Windows with MinGW-w64; the zip holds the six executables, README and
# LICENSE in one folder. The libraries come from a cache that the install script fills once.
windows:
	CORVANE_VIEW_DEPS=1 CORVANE_WINDOWS_DEPS=1 bash scripts/install-deps.sh
	cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)
	bash scripts/pack-windows.sh $(WINDOWS_BUILD_DIR) $(WINDOWS_ZIP)

# The whole suite under Wine. Wine now and then fails to start a test process, which then ends
# at once without output; a failed test is run once more.
test-windows: windows
	cd $(WINDOWS_BUILD_DIR) && ctest --output-on-failure --repeat until-pass:2 -j $(JOBS)
