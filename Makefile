# Two commands for a fresh machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
# `make fuzz`: each fuzz target (or those named in FUZZ_TARGETS) for FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS ?=
# `make soak`: the fault soak for SOAK_SECONDS with keys and faults drawn from
# SOAK_SEED (a number repeats a run; "random" draws one and prints it).
SOAK_SECONDS ?= 600
SOAK_SEED ?= random
# `make install`: where the program, its simulated radio, manual pages and
# documents go.
PREFIX ?= /usr/local

.PHONY: all configure build run test install sanitize bench soak fuzz clean

all: build

configure:
	cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The simulated radio in a directory of its own, so that VELMARO.CNF and the
# memory files stay out of the source tree.
run: build
	mkdir -p $(BUILD)/run
	cd $(BUILD)/run && $(abspath $(BUILD))/velmaro --simulate

NEED_GTEST = @grep -q '^VELMARO_HAVE_GTEST:INTERNAL=TRUE' $(BUILD)/CMakeCache.txt || \
	  { echo "make $@ needs GoogleTest: sudo apt-get install libgtest-dev (Fedora: gtest-devel)"; exit 1; }

test: build
	$(NEED_GTEST)
	@sh tests/missing_tools.sh
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DVELMARO_SANITIZE=ON"

# `make bench`: the benchmarks against velmaro-sim and Hamlib's rigctl, a table
# of the figures and bench/results.md; the rig server side by side with
# rigctld in bench/server_results.md; the Hamlib link's poll cost against
# rigctld alone in bench/hamlib_results.md; the meters' update rate, line
# share and key latency with the meter on and off in bench/meter_results.md.
# Not part of `make test`.
bench: build
	$(NEED_GTEST)
	cmake --build $(BUILD) -j $(JOBS) --target velmaro_micro_bench
	python3 bench/run_bench.py --build $(BUILD) --micro $(BUILD)/velmaro_micro_bench
	python3 bench/server_bench.py --build $(BUILD)
	python3 bench/hamlib_bench.py --build $(BUILD)
	python3 bench/meter_bench.py --build $(BUILD)

# The long fault soak; `make test` runs a short one (tests/e2e/test_soak.sh).
soak: build
	SOAK_SECONDS=$(SOAK_SECONDS) SOAK_SEED=$(SOAK_SEED) bash tests/e2e/test_soak.sh $(BUILD)

fuzz:
	cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ -DVELMARO_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	tests/fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-sanitize build-fuzz
