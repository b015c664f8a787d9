# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup ui build build-asan run test test-native test-asan test-ui test-e2e format bench clean

setup:
	@bash tools/setup.sh

# The page is built before the native program, which embeds it.
ui: setup
	@if [ -f ui/package.json ]; then cd ui && npm run --silent build; fi

build: ui
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: ui
	@cmake -S . -B $(BUILD_ASAN) $(CMAKE_FLAGS) -DORVEN_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)

run: build
	@bash tools/run.sh $(BUILD)/orven-pos

test-native: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test-ui: ui
	@if [ -f ui/package.json ]; then cd ui && npm run --silent test; fi

test-e2e: build
	@if [ -d tests/e2e ] && ls tests/e2e/*.test.mjs >/dev/null 2>&1; then bash tools/e2e.sh $(BUILD)/orven-pos; fi

test: test-native test-asan test-ui test-e2e

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

bench: ui
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEN_BUILD_BENCH=ON -DORVEN_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) build-bench
