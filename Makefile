# Entry points; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test test-suites planter demo bench fuzz sanitize sanitize-env clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Each test suite program run whole, as a developer runs one: twice in one
# process (--gtest_repeat=2), and again in a shuffled order (ctest's
# configuration WholeSuites; not part of `make test`).
test-suites: build
	cd $(BUILD) && ctest -C WholeSuites -L whole-suite --output-on-failure -j $(JOBS)

# The planter's long round: every road through a shared folder beside a
# hostile member of its group, PLANTER_ROUNDS rounds each (as root and as a
# second member); `make test` runs a short round of the same tests. The
# suite programs are run directly: ctest would end each test at its time
# limit for the short round.
PLANTER_ROUNDS ?= 40
PLANTER_SUITES = tests/planter/planter_tests tests/patcher/patcher_tests tests/installer/installer_tests \
  tests/install/install_tests
planter: build
	@cd $(BUILD) && failed=0; for suite in $(PLANTER_SUITES); do \
	  (cd $$(dirname $$suite) && QEL_PLANTER_ROUNDS=$(PLANTER_ROUNDS) QEL_PLANTER_OPEN=1 QT_QPA_PLATFORM=offscreen \
	    ./$$(basename $$suite) --gtest_filter='*Planter*') || failed=1; done; exit $$failed

demo: build
	./scripts/run-demo $(BUILD)

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCH=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	./scripts/run-bench $(BUILD)-bench

# Fuzzing: the libFuzzer programs of fuzz/ built with clang, address and
# undefined-behaviour sanitizers, each run for FUZZ_SECONDS from the committed
# corpus; findings go to $(BUILD)-fuzz/findings/.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" \
	  -DQEL_BUILD_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_all
	./scripts/run-fuzz $(BUILD)-fuzz $(FUZZ_SECONDS)

# The whole tree and every test under AddressSanitizer (leaks on) and
# UndefinedBehaviorSanitizer, a Debug build with clang in $(BUILD)-sanitize/:
# any finding ends its program with an error, so the test that ran it fails.
# clang, as for fuzzing: g++'s null checks turn the tables' compile-time
# checks into errors. The libraries link the sanitizers' shared runtime
# (they are linked with -z defs) and find it by their run path. Leaks inside
# Debian's own libraries are suppressed in scripts/sanitize.supp, never the
# project's. The programs also keep libgomp loaded to their end (linked
# whether used or not): Qt brings it in (through libb2) with the libraries a
# program loads and unloads again, and the block its start-up allocates
# would then be reported as lost, from a library already gone, which no
# suppression can name. One suite by hand: `make sanitize-env` prints the
# environment.
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -shared-libsan
SANITIZE_RUNTIME = $(shell clang -print-resource-dir 2>/dev/null)/lib/linux
SANITIZE_KEEP_LOADED = -Wl,--push-state,--no-as-needed,-lgomp,--pop-state
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/sanitize.supp:print_suppressions=0

sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-rpath,$(SANITIZE_RUNTIME) $(SANITIZE_KEEP_LOADED)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="-Wl,-rpath,$(SANITIZE_RUNTIME)" $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 1200

sanitize-env:
	@echo $(SANITIZE_ENV)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-sanitize
