# Three builds of one CMake project: native x86-64 Linux, static i686 Linux (tests under qemu-i386)
# and i686 Windows (the plug-in "Veltrane.auf"; tests under Wine). dist/ collects what ships.
# Two more for testing only: sanitize, the native build with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer, and fuzz, the libFuzzer targets built with clang (docs/RELIABILITY.md).

MAKEFLAGS += --no-print-directory

# Each step prints one line; a step's own output (compilers, installers) shows only when it fails,
# and all of it with VERBOSE=1. The logs stay in $(BUILD)/logs.
STEP = ./tools/step.sh
LOGS = $(BUILD)/logs

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
DEMO_DIR ?= out/demo
# Seconds of fuzzing per target: FUZZ_SECONDS for make fuzz, FUZZ_TEST_SECONDS within make test.
FUZZ_SECONDS ?= 300
FUZZ_TEST_SECONDS ?= 25
FUZZ_JOBS ?= 1
FUZZ_TARGETS := y4m_reader_fuzzer tool_path_fuzzer

BUILDS := native i686 win32
toolchain_native :=
toolchain_i686 := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-linux.cmake
toolchain_win32 := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-mingw.cmake

.PHONY: all setup configure $(BUILDS) sanitize fuzzers dist test check format demo bench fuzz install clean

all: dist

setup:
	@./tools/setup.sh

$(BUILD)/%/CMakeCache.txt: | setup
	@$(STEP) "configure $*" $(LOGS)/configure-$*.log cmake -S . -B $(BUILD)/$* $(toolchain_$*) $(CMAKE_FLAGS)

configure: $(foreach b,$(BUILDS),$(BUILD)/$(b)/CMakeCache.txt)

$(BUILDS): %: $(BUILD)/%/CMakeCache.txt
	@$(STEP) "build $*" $(LOGS)/build-$*.log cmake --build $(BUILD)/$* -j $(JOBS)

$(BUILD)/sanitize/CMakeCache.txt: | setup
	@$(STEP) "configure sanitize" $(LOGS)/configure-sanitize.log \
	  cmake -S . -B $(BUILD)/sanitize -DVELTRANE_SANITIZE=ON $(CMAKE_FLAGS)

sanitize: $(BUILD)/sanitize/CMakeCache.txt
	@$(STEP) "build sanitize" $(LOGS)/build-sanitize.log cmake --build $(BUILD)/sanitize -j $(JOBS)

$(BUILD)/fuzz/CMakeCache.txt: | setup
	@CC=clang CXX=clang++ $(STEP) "configure fuzz" $(LOGS)/configure-fuzz.log \
	  cmake -S . -B $(BUILD)/fuzz -DVELTRANE_SANITIZE=ON -DVELTRANE_FUZZ=ON $(CMAKE_FLAGS)

fuzzers: $(BUILD)/fuzz/CMakeCache.txt
	@$(STEP) "build fuzz" $(LOGS)/build-fuzz.log cmake --build $(BUILD)/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)

dist: $(BUILDS)
	@./tools/collect-dist.sh $(BUILD) dist

test: dist sanitize fuzzers
	@./tools/run-tests.sh $(BUILD) $(JOBS) $(FUZZ_TEST_SECONDS)

# The developers' quick loop: the native build and its tests alone, well under a minute once built,
# and whether every source keeps the layout of .clang-format (`make format` applies it).
SOURCES = $(shell git ls-files '*.cpp' '*.h')
check: native
	@ctest --test-dir $(BUILD)/native -j $(JOBS) --output-on-failure
	@clang-format --dry-run --Werror $(SOURCES) && echo "== every source follows .clang-format"

format:
	@clang-format -i $(SOURCES)

fuzz: fuzzers
	@./tools/run-fuzz.sh $(BUILD)/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

demo: dist
	@dist/veltrane --demo $(DEMO_DIR)
	@cp $(DEMO_DIR)/demo.png $(DEMO_DIR)/demo-changes.png $(DEMO_DIR)/demo-max-change.png docs/

# Every benchmark (bench/, docs/PERFORMANCE.md): the native build's Google Benchmark cases, the i686
# build's x87 frames, instruction counts under callgrind and the comparison with ffmpeg's dedot, as
# one table with the targets' ratios; JSON goes to BENCH_DIR. Never part of make test.
BENCH_DIR ?= out/bench
bench: native $(BUILD)/i686/CMakeCache.txt
	@$(STEP) "build i686 frame cost" $(LOGS)/build-i686-frame-cost.log \
	  cmake --build $(BUILD)/i686 -j $(JOBS) --target veltrane_frame_cost
	@$(BUILD)/native/bench/veltrane_bench --out=$(BENCH_DIR) --i686-frame-cost=$(BUILD)/i686/bench/veltrane_frame_cost

# Installs the Linux tool and its manual page: make install [PREFIX=/usr/local] [DESTDIR=...].
PREFIX ?= /usr/local
install: native
	install -D -m 755 $(BUILD)/native/tool/veltrane $(DESTDIR)$(PREFIX)/bin/veltrane
	install -D -m 644 $(BUILD)/native/tool/veltrane.1 $(DESTDIR)$(PREFIX)/share/man/man1/veltrane.1

clean:
	rm -rf $(BUILD) dist out

# The quality bench (bench/quality, docs/QUALITY.md): real clips (Debian's opencv-doc sample videos,
# installed by tools/setup-quality.sh) through a model of NTSC composite video, filtered by the tool
# and by ffmpeg's dedot, scored against the decode without chroma. Minutes; never part of make test.
QUALITY_DIR ?= out/quality
QUALITY_FRAMES ?= 60
.PHONY: quality
quality: native
	@./tools/setup-quality.sh
	@$(BUILD)/native/bench/quality/veltrane_quality --tool $(BUILD)/native/tool/veltrane --ffmpeg ffmpeg \
	  --out $(QUALITY_DIR) --frames $(QUALITY_FRAMES) --jobs $(JOBS)
	@echo "== quality: the table is in $(QUALITY_DIR)/quality.md"
