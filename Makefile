# Thin wrapper around CMake: make | make test | make demo | make bench | make install
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all test test-normal test-asan demo bench install clean

all:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR)
	cmake --build $(BUILD) -j $(JOBS)

# The whole suite twice: a normal build and one with ASan + UBSan.
test: test-normal test-asan

test-normal: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DZENKOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

demo: all
	$(BUILD)/zenkor < examples/demo.zk
	$(BUILD)/zenkor < examples/linkage.zk
	$(BUILD)/zenkor < examples/sizes.zk
	$(BUILD)/zenkor < examples/triangle.zk

bench:
	@test -f $(BENCH_BUILD)/CMakeCache.txt || cmake -S . -B $(BENCH_BUILD) $(GENERATOR) -DZENKOR_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	cmake --build $(BENCH_BUILD) --target run_bench

# The program and its manual page, under PREFIX (default: the build's install prefix,
# /usr/local unless configured otherwise): make install PREFIX=$HOME/.local
install: all
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
