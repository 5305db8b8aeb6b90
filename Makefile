# Thin wrapper around CMake: make | make test | make demo | make bench | make install
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
WEB_BUILD  ?= build-web
FUZZ_SECONDS ?= 300
FUZZ_JOBS  ?= 1
FUZZ_MAX_LEN ?= 4096
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps test test-normal test-asan test-fuzz fuzz demo bench install clean web test-web bench-web

all: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR)
	cmake --build $(BUILD) -j $(JOBS)

# The whole suite twice, a normal build and one with ASan + UBSan, and a short run of the fuzz
# target (needs clang; skipped with a message without it).
test: test-normal test-asan test-fuzz

test-normal: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Eigen's headers (Debian libeigen3-dev) and libedit (libedit-dev), installed when missing and
# possible; without Eigen CMake stops with a message that names the package, without libedit
# the program reads a terminal's lines unedited.
deps:
	@bash tools/ensure_packages.sh

test-asan: deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DZENKOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-fuzz:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=120 FUZZ_RUNS=3000

# The fuzz target for FUZZ_SECONDS (default 300), in FUZZ_JOBS processes (default 1), on inputs
# of up to FUZZ_MAX_LEN bytes (default 4096): make fuzz FUZZ_SECONDS=3600 FUZZ_JOBS=8
fuzz: deps
	@if ! command -v clang++ >/dev/null 2>&1; then echo "fuzz: clang++ is missing, the fuzz target is not run"; exit 0; fi; \
	test -f $(FUZZ_BUILD)/CMakeCache.txt || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DZENKOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	cmake --build $(FUZZ_BUILD) --target zenkor_fuzz -j $(JOBS) && \
	FUZZ_JOBS=$(FUZZ_JOBS) FUZZ_MAX_LEN=$(FUZZ_MAX_LEN) bash tests/fuzz/run_fuzz.sh $(FUZZ_BUILD)/zenkor_fuzz $(FUZZ_SECONDS) $(FUZZ_RUNS)

# The four examples, every input line beside the solver's answer to it (without Python 3, the
# solver's output alone).
demo: all
	@models="examples/demo.zk examples/linkage.zk examples/sizes.zk examples/triangle.zk"; \
	if command -v python3 >/dev/null 2>&1; then \
	  PYTHONDONTWRITEBYTECODE=1 python3 clients/python/zenkor_demo.py --zenkor $(BUILD)/zenkor $$models; \
	else \
	  for model in $$models; do echo "==> $(BUILD)/zenkor < $$model"; $(BUILD)/zenkor < $$model || exit 1; done; \
	fi

bench: deps
	@test -f $(BENCH_BUILD)/CMakeCache.txt || cmake -S . -B $(BENCH_BUILD) $(GENERATOR) -DZENKOR_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	cmake --build $(BENCH_BUILD) --target run_bench

# The library compiled with emscripten and its JavaScript package, in $(WEB_BUILD)/package
# (serve it, e.g. python3 -m http.server -d $(WEB_BUILD)/package, for demo/index.html). The
# web targets install what they need (emscripten, node-acorn; Chromium and npm for the tests)
# with tools/ensure_web_packages.sh; make test runs the web tests only when they are there.
web: deps
	@bash tools/ensure_web_packages.sh build
	bash web/build.sh $(WEB_BUILD)

# The web tests of the normal build (web.*: the package under node, the page in Chromium).
test-web: deps
	@bash tools/ensure_web_packages.sh test
	cmake -S . -B $(BUILD) $(GENERATOR)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -R '^web\.'

# The module's drags in node against @lume/kiwi (npm, from web/package-lock.json).
bench-web: deps
	@bash tools/ensure_web_packages.sh bench
	bash web/build.sh $(WEB_BUILD) --npm
	cd $(WEB_BUILD)/package && ZENKOR_SOURCE_DIR=$(CURDIR) node bench/drag.bench.mjs

# The program, its manual page, the libraries (shared and static) with their headers, zenkor.pc
# and the CMake package, and the Python modules, under PREFIX (default: the build's install
# prefix, /usr/local unless configured otherwise): make install PREFIX=$HOME/.local
install: all
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
