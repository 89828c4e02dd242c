# The two commands a fresh machine needs: `make play` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MUTATE_JOBS ?= 6
BUILD ?= build
RELEASE ?= build-release
CMAKE_FLAGS ?=

.PHONY: play test build release setup clean bench test-armhf
.PHONY: test-asan fuzz bench-peer mutate format format-check test-determinism golden-traces
.PHONY: web serve-web test-web

setup:
	@scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

release: setup
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DMUNCH_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(RELEASE) -j $(JOBS) --target munch-lanes

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

play: release
	@scripts/play $(RELEASE)/munch-lanes

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMUNCH_TESTS=OFF -DMUNCH_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	@scripts/bench build-bench

# Our race workload against the same workload in Godot 3 (its release run-time on a private X server,
# and the headless one), size by size: time per simulated race second, start-up to the first frame,
# peak memory; exits 1 while an aim fails. Not part of `make test` or CI.
bench-peer:
	@scripts/setup peer
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMUNCH_TESTS=OFF -DMUNCH_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS) --target peer_ours
	@bench/peer/run build-bench

# Each one-line change of tests/mutants.txt in a copy of the tree (build-mutate/), rebuilt and tested:
# prints every change the suite does not notice. Not part of `make test` or CI.
mutate: setup
	@scripts/mutate --jobs $(MUTATE_JOBS)

# The browser build: WebAssembly with WebGL 2, SDL2 and SDL2_ttf built from Debian's sources by
# scripts/setup-web into $(WEB)/deps. `make serve-web` serves it on 127.0.0.1; `make test-web` plays
# it in headless Chromium against the native program.
WEB ?= build-web
WEB_JOBS ?= 4
web:
	@scripts/setup-web $(WEB)
	emcmake cmake -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(WEB) -j $(WEB_JOBS) --target munch-lanes

serve-web: web
	@scripts/serve-web $(WEB) --port $${PORT:-8080}

test-web: web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target munch-lanes
	node tests/web/web-test.mjs $(WEB) $(BUILD)/munch-lanes

clean:
	rm -rf $(BUILD) $(RELEASE) build-bench build-fma build-web build-mutate

# Cross build for 32-bit Arm, tests under qemu-arm (own build folder: build-armhf).
test-armhf:
	@JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" scripts/test-armhf

# The golden frame-by-frame traces and the maths tables in the native build, a native build with
# fused multiply-add and contraction asked for everywhere, and the armhf build under qemu-arm.
test-determinism: setup
	@JOBS=$(JOBS) scripts/test-determinism

# Writes tests/golden/*.trace again from the native build; only for a change of behaviour that is meant.
golden-traces: build
	@scripts/golden-traces $(BUILD)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, with g++ (own build folder).
# The options reach the test listing at build time, ctest, and the game binary the end-to-end tests
# start; a report stops the program, so it fails the test it happened in.
ASAN_BUILD ?= build-asan
test-asan: export ASAN_OPTIONS := halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1
test-asan: export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1
test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUNCH_SANITIZE=ON \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# libFuzzer programs of tests/fuzz, built with clang, each run for FUZZ_SECONDS from its seed corpus.
# New inputs go to build-fuzz/corpus/<name>, so the committed seeds stay as they are; a crash, hang
# (-timeout) or sanitizer report stops the run and leaves the input in build-fuzz/artifacts/<name>/.
# Warnings stay warnings here: clang and g++ warn about different things, and this build checks behaviour.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(basename $(notdir $(wildcard tests/fuzz/*.cpp)))
fuzz: export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1
fuzz:
	@scripts/setup fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUNCH_FUZZ=ON \
	  -DMUNCH_TESTS=OFF -DMUNCH_WERROR=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  log=$(FUZZ_BUILD)/fuzz-$$t.log; \
	  if $(FUZZ_BUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
	       -close_fd_mask=2 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t/ \
	       $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t >$$log 2>&1; then \
	    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' $$log; \
	  else \
	    tail -n 80 $$log; echo "fuzz: $$t failed; the input is in $(FUZZ_BUILD)/artifacts/$$t/"; exit 1; \
	  fi; \
	done


# Every C++ file of the tree against the root .clang-format (clang-format 14); CI runs the check.
format-check:
	@scripts/setup format
	@scripts/check-format

format:
	@scripts/setup format
	@scripts/check-format --fix
