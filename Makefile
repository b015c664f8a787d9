# The two commands of the README: `make run` and `make test`.
BUILD       ?= build
BUILD_ASAN  ?= build-asan
BUILD_BENCH ?= build-bench
JOBS        ?= $(shell nproc)
# The native test suites run side by side, twice as many as JOBS: several
# spend most of their time waiting (for a connection to be cut idle, a program
# to start or end), and a waiting suite would otherwise hold a processor idle.
# The sanitizer's suites run as many as JOBS: twice as many of them fault in
# so much memory at once that they took 60 % longer (212 s against 133 s on 8
# cores).
CTEST_JOBS  ?= $(shell echo $$(( $(JOBS) * 2 )))
# Browser test files run side by side, each with its own browser and program:
# as many as JOBS, at most 4.
E2E_JOBS    ?= $(shell j=$(JOBS); [ $$j -gt 4 ] && j=4; echo $$j)
# Once the dialog table's shards have ended, E2E_LATE_JOBS lanes may take
# files in all: three quarters of JOBS, at least E2E_JOBS and at most 6 (six
# lanes on 8 processors passed every file with other builds running beside
# them).
E2E_LATE_JOBS ?= $(shell j=$$(( $(JOBS) * 3 / 4 )); [ $$j -gt 6 ] && j=6; [ $$j -lt $(E2E_JOBS) ] && j=$(E2E_JOBS); echo $$j)
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEN_BUILD_BENCH=ON

# The Node.js that tools/setup.sh installs into the build tree, when the
# machine's own is too old for the page's tools, comes first.
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)

# Every stage prints its time at its end; `make test` also the whole run's.
TIMED      = bash $(CURDIR)/tools/timed.sh
TEST_START := $(shell date +%s)

.PHONY: setup ui build build-asan run test test-tools test-native test-asan test-ui test-e2e test-bench format bench bench-report clean \
	run-test-tools run-test-native run-build-asan run-test-asan run-test-ui run-test-e2e run-test-bench

setup:
	@bash tools/setup.sh

# The page is built before the native program, which embeds it.
ui: setup
	@if [ -f ui/package.json ]; then $(TIMED) "page build" sh -c 'cd ui && npm run --silent build'; fi

build: ui
	@$(TIMED) "native build" sh -c 'cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null && cmake --build $(BUILD) -j $(JOBS)'

build-asan: ui
	@$(MAKE) --no-print-directory run-build-asan

run: build
	@bash tools/run.sh $(BUILD)/orven-pos

# Each test stage's own recipe, without its prerequisites: the targets below
# build what a stage needs and then run it, and `make test` runs the stages
# side by side once the program is built.
#
# The scripts' own tests, the tables of the layer and open checks among them
# (they run the compiler, which setup installs); the checks of the tree itself
# are the CTests LayerCheck and FileOpenCheck, run with the native tests of
# each build on the build's own commands and objects.
run-test-tools:
	@$(TIMED) "setup tests" bash tools/tool_tests.sh

run-test-native:
	@$(TIMED) "native tests" sh tools/ctest_costs.sh $(BUILD) native --output-on-failure -j $(CTEST_JOBS)

run-build-asan:
	@$(TIMED) "sanitizer build" sh -c 'cmake -S . -B $(BUILD_ASAN) $(CMAKE_FLAGS) -DORVEN_SANITIZE=ON >/dev/null && cmake --build $(BUILD_ASAN) -j $(JOBS)'

run-test-asan:
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(TIMED) "sanitizer tests" sh tools/ctest_costs.sh $(BUILD_ASAN) sanitizer --output-on-failure -j $(JOBS)

# The page's tests read the native build's command table (which commands
# record money or stock), so they run after the build and fail without it.
run-test-ui:
	@if [ -f ui/package.json ]; then ORVEN_COMMAND_TABLE=$(CURDIR)/$(BUILD)/command_table.json \
	  $(TIMED) "page tests" sh -c 'cd ui && npm run --silent test'; fi

run-test-e2e:
	@if [ -d tests/e2e ] && ls tests/e2e/*.test.mjs >/dev/null 2>&1; then E2E_JOBS=$(E2E_JOBS) E2E_LATE_JOBS=$(E2E_LATE_JOBS) $(TIMED) "browser tests" bash tools/e2e.sh $(BUILD)/orven-pos; fi

# The benchmarks are built (not run) with the tests, so that they keep
# building: in the normal tree, which has every library they need already.
run-test-bench:
	@$(TIMED) "bench build" sh -c 'cmake --build $(BUILD) --target orven_benchmarks -j $(JOBS)'

test-tools: setup
	@$(MAKE) --no-print-directory run-test-tools

test-native: build
	@$(MAKE) --no-print-directory run-test-native

test-asan: build-asan
	@$(MAKE) --no-print-directory run-test-asan

test-ui: build
	@$(MAKE) --no-print-directory run-test-ui

test-e2e: build
	@$(MAKE) --no-print-directory run-test-e2e

test-bench: build
	@$(MAKE) --no-print-directory run-test-bench

# The benchmarks are built before the native tests, whose LayerCheck reads
# their objects too. The stages that compute alone run side by side: the
# sanitizer's build, the benchmarks' build, the scripts' and the page's
# tests (one after another they left a third of the machine idle; their
# reports are printed whole, each at its end). The stages that wait or
# measure run alone: the native tests wait for connections cut idle and
# programs that start and end; the browser tests' sweeps measure what a
# screen draws at rest, and the load of other stages beside them (25 to 28
# on 8 processors) moved a screen between its picture and its measure.
test: build
	@$(MAKE) --no-print-directory -j 4 --output-sync=target run-test-bench run-build-asan run-test-tools run-test-ui
	@$(MAKE) --no-print-directory run-test-native run-test-asan run-test-e2e
	@t=$$(($$(date +%s) - $(TEST_START))); printf 'time: make test %dm%02ds\n' $$((t / 60)) $$((t % 60))

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

bench: ui
	@$(TIMED) "bench build" sh -c 'cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEN_BUILD_BENCH=ON -DORVEN_BUILD_TESTS=OFF >/dev/null && cmake --build $(BUILD_BENCH) --target orven_benchmarks -j $(JOBS)'

# The large shop is generated once (kept between runs, made again when the
# generator changes) in its own step, so the report's memory figure is the
# report's alone.
# The screens' side opens the one-year file in the browser before the report's
# writing rows change it.
SHOP_DIR ?= $(BUILD_BENCH)/large-shop
bench-report: bench
	@$(TIMED) "large shop" $(BUILD_BENCH)/orven_bench_report $(SHOP_DIR) --generate-only
	@$(TIMED) "bench screens" node bench/report/screens.mjs $(BUILD_BENCH) $(SHOP_DIR)
	@$(TIMED) "bench report" $(BUILD_BENCH)/orven_bench_report $(SHOP_DIR)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_BENCH)
