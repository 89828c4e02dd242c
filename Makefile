# The two commands a fresh machine needs: `make play` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
RELEASE ?= build-release
CMAKE_FLAGS ?=

.PHONY: play test build release setup clean bench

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

clean:
	rm -rf $(BUILD) $(RELEASE) build-bench
