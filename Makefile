# Tolvaren: `make run` builds and starts the app, `make test` builds and runs the tests.
BUILD      ?= build
# Where `make install` puts the app (DESTDIR, when set, is put in front of it).
PREFIX     ?= /usr/local
SANITIZE   ?= build-sanitize
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

# Compiler cache hits are shared between checkouts of the repository in other folders.
export CCACHE_BASEDIR := $(CURDIR)
# Debug information would otherwise tie every cached object to the folder it was built in.
export CCACHE_NOHASHDIR := 1
export CCACHE_MAXSIZE ?= 10G

.PHONY: all deps configure build run test install sanitize bench clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tolvaren

test: build
	bash scripts/run-tests.sh $(BUILD)

# The program, its module libraries, desktop entry, icons and AppStream data (cmake/Install.cmake),
# without the debugging information (the build folder keeps it).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVAREN_SANITIZE=ON -DTOLVAREN_BENCH=OFF $(CMAKE_ARGS)

sanitize: deps $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		bash scripts/run-tests.sh $(SANITIZE)

# The benchmarks are built only here: `make build` and the tests don't need them.
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target tolvaren_benchmarks
	bash scripts/check-programs-load.sh $(BUILD)
	@for b in $(BUILD)/bench/tolvaren_*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done
	@bash bench/compare.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE)
