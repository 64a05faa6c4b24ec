# Six builds of one CMake project, each in $(BUILD)/<name>, each made by `make <name>` through the
# same rule (the fuzz build by `make fuzzers`, since `make fuzz` runs it). What each can do is set once
# in cmake/builds.cmake.
#
#   build     for                                          toolchain                               tests run
#   native    the Linux tool (x86-64), the benchmarks      the machine's gcc                       directly (make check)
#   i686      the static i686 Linux tool, x87 baseline     gcc -m32 (cmake/toolchain-i686-linux)   under qemu-i386, per processor model
#   win32     Veltrane.auf and veltrane.exe                mingw-w64 i686 (toolchain-i686-mingw)   under Wine
#   win64     veltrane-x64.exe, the 64-bit Windows tool    mingw-w64 x86-64 (toolchain-x86_64-mingw) under 64-bit Wine
#   sanitize  native with AddressSanitizer, UBSan, LSan    the machine's gcc                       directly, the native suite again
#   fuzz      the libFuzzer targets (docs/RELIABILITY.md)  clang                                   each target for a while
#   tool      the Linux tool and its manual page alone     the machine's gcc                       none (no tests built)
#
# dist/ collects what ships, from native, i686, win32 and win64; make test runs every build's tests. The tool
# build (make tool, make install) has a set-up of its own that installs only CMake and the compiler.
# make vapoursynth builds a VapourSynth core into $(BUILD)/vapoursynth and the native build again with
# the VapourSynth plug-in and its tests (make test does it first).

MAKEFLAGS += --no-print-directory

# Each step prints one line; a step's own output (compilers, installers) shows only when it fails,
# and all of it with VERBOSE=1. The logs stay in $(BUILD)/logs.
STEP = ./scripts/step.sh
LOGS = $(BUILD)/logs

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
DEMO_DIR ?= out/demo
# Seconds of fuzzing per target: FUZZ_SECONDS for make fuzz, FUZZ_TEST_SECONDS within make test.
FUZZ_SECONDS ?= 300
FUZZ_TEST_SECONDS ?= 25
FUZZ_JOBS ?= 1
SHIPPED := native i686 win32 win64
BUILDS := $(SHIPPED) sanitize fuzz tool
# The native, sanitize and tool builds make the VapourSynth plug-in where this prefix holds a core (make
# vapoursynth builds it from VAPOURSYNTH_SOURCE, the R65 source beside the repository).
VAPOURSYNTH_SOURCE ?= ../shared/vapoursynth
VAPOURSYNTH_PREFIX = $(abspath $(BUILD))/vapoursynth/prefix
cmake_args_native := -DVELTRANE_VAPOURSYNTH_PREFIX=$(VAPOURSYNTH_PREFIX)
cmake_args_i686 := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-linux.cmake
cmake_args_win32 := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-mingw.cmake
cmake_args_win64 := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-x86_64-mingw.cmake
cmake_args_sanitize := -DVELTRANE_SANITIZE=ON -DVELTRANE_VAPOURSYNTH_PREFIX=$(VAPOURSYNTH_PREFIX)
cmake_args_fuzz := -DVELTRANE_SANITIZE=ON -DVELTRANE_FUZZ=ON
compilers_fuzz := CC=clang CXX=clang++
targets_fuzz := --target veltrane_fuzzers
cmake_args_tool := -DBUILD_TESTING=OFF -DVELTRANE_BENCHMARKS=OFF -DVELTRANE_VAPOURSYNTH_PREFIX=$(VAPOURSYNTH_PREFIX)
targets_tool := --target veltrane veltrane_man vapoursynth_plugin

.PHONY: all setup setup-tool configure $(SHIPPED) sanitize fuzzers tool $(addprefix build-,$(BUILDS)) dist test \
        check format demo bench fuzz install clean vapoursynth setup-vapoursynth

all: dist

setup:
	@./scripts/setup.sh

setup-tool:
	@./scripts/setup.sh tool

$(BUILD)/%/CMakeCache.txt: | setup
	@$(compilers_$*) $(STEP) "configure $*" $(LOGS)/configure-$*.log \
	  cmake -S . -B $(BUILD)/$* $(cmake_args_$*) $(CMAKE_FLAGS)

# The tool's build needs only the native compiler and CMake, so only they are set up for it.
$(BUILD)/tool/CMakeCache.txt: | setup-tool
	@$(STEP) "configure tool" $(LOGS)/configure-tool.log cmake -S . -B $(BUILD)/tool $(cmake_args_tool) $(CMAKE_FLAGS)

configure: $(foreach b,$(SHIPPED),$(BUILD)/$(b)/CMakeCache.txt)

$(addprefix build-,$(BUILDS)): build-%: $(BUILD)/%/CMakeCache.txt
	@$(STEP) "build $*" $(LOGS)/build-$*.log cmake --build $(BUILD)/$* -j $(JOBS) $(targets_$*)

$(SHIPPED) sanitize: %: build-%
fuzzers: build-fuzz

# The Linux tool and its manual page, for a user who wants nothing else (make install puts them in
# place).
tool: build-tool
	@echo "== the tool: $(BUILD)/tool/tool/veltrane, its manual page: $(BUILD)/tool/tool/veltrane.1"

dist: $(SHIPPED)
	@./scripts/collect-dist.sh $(BUILD) dist

# The VapourSynth plug-in (vapoursynth/) and its tests: a core and vspipe built into the build tree,
# then the native build made again with the plug-in, which its tests load into that core.
setup-vapoursynth:
	@./scripts/setup-vapoursynth.sh $(VAPOURSYNTH_SOURCE) $(VAPOURSYNTH_PREFIX) $(JOBS)

vapoursynth: setup-vapoursynth $(BUILD)/native/CMakeCache.txt
	@$(STEP) "configure native with VapourSynth" $(LOGS)/configure-native-vapoursynth.log \
	  cmake -S . -B $(BUILD)/native $(cmake_args_native)
	@$(STEP) "build native" $(LOGS)/build-native.log cmake --build $(BUILD)/native -j $(JOBS)
	@echo "== the VapourSynth plug-in: $(BUILD)/native/vapoursynth/libveltrane.so"
	@# A tool build made before the core looks for the headers again, so that make install finds them.
	@[ ! -f $(BUILD)/tool/CMakeCache.txt ] || $(STEP) "configure tool with VapourSynth" \
	  $(LOGS)/configure-tool-vapoursynth.log cmake -S . -B $(BUILD)/tool $(cmake_args_tool)

test: vapoursynth dist sanitize fuzzers
	@./scripts/run-tests.sh $(BUILD) $(JOBS) $(FUZZ_TEST_SECONDS)

# The developers' quick loop: the native build and its tests alone, well under a minute once built,
# and whether every source keeps the layout of .clang-format (`make format` applies it).
SOURCES = $(shell git ls-files '*.cpp' '*.h')
check: native
	@ctest --test-dir $(BUILD)/native -j $(JOBS) --output-on-failure
	@clang-format --dry-run --Werror $(SOURCES) && echo "== every source follows .clang-format"

format:
	@clang-format -i $(SOURCES)

fuzz: fuzzers
	@./scripts/run-fuzz.sh $(BUILD)/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

demo: dist
	@dist/veltrane --demo $(DEMO_DIR)
	@cp $(DEMO_DIR)/demo.png $(DEMO_DIR)/demo-changes.png $(DEMO_DIR)/demo-max-change.png docs/

# Every benchmark (bench/, docs/PERFORMANCE.md): the kernel checker's --bench table, the native
# build's Google Benchmark cases, the i686 build's x87 frames, the tool end to end against ffmpeg's
# dedot, interleaved round by round, and both under cachegrind, as one table of the targets' ratios
# (bench/run-bench.sh); everything goes to BENCH_DIR. Never part of make test.
BENCH_DIR ?= out/bench
BENCH_ROUNDS ?= 5
bench: native $(BUILD)/i686/CMakeCache.txt
	@$(STEP) "build i686 frame cost" $(LOGS)/build-i686-frame-cost.log \
	  cmake --build $(BUILD)/i686 -j $(JOBS) --target veltrane_frame_cost
	@./bench/run-bench.sh $(BUILD)/native $(BUILD)/i686/bench/veltrane_frame_cost $(BENCH_DIR) $(BENCH_ROUNDS)

# Installs the Linux tool and its manual page, from the tool's own build: make install
# [PREFIX=/usr/local] [DESTDIR=...]; and the VapourSynth plug-in into the folder a core installed in
# the same prefix loads plug-ins from, where the build found VapourSynth's headers.
PREFIX ?= /usr/local
install: tool
	install -D -m 755 $(BUILD)/tool/tool/veltrane $(DESTDIR)$(PREFIX)/bin/veltrane
	install -D -m 644 $(BUILD)/tool/tool/veltrane.1 $(DESTDIR)$(PREFIX)/share/man/man1/veltrane.1
	@if [ -f $(BUILD)/tool/vapoursynth/libveltrane.so ]; then \
	  echo install -D -m 755 $(BUILD)/tool/vapoursynth/libveltrane.so $(DESTDIR)$(PREFIX)/lib/vapoursynth/libveltrane.so; \
	  install -D -m 755 $(BUILD)/tool/vapoursynth/libveltrane.so $(DESTDIR)$(PREFIX)/lib/vapoursynth/libveltrane.so; \
	fi

clean:
	rm -rf $(BUILD) dist out

# The quality bench (bench/quality, docs/QUALITY.md): real clips (Debian's opencv-doc sample videos,
# installed by scripts/setup-quality.sh) through a model of NTSC composite video, filtered by the tool
# and by ffmpeg's dedot, scored against the decode without chroma. Minutes; never part of make test.
QUALITY_DIR ?= out/quality
QUALITY_FRAMES ?= 60
# A part of the sets, by parts of their names: make quality QUALITY_SETS='held still;grain'
QUALITY_SETS ?=
.PHONY: quality
quality: native
	@./scripts/setup-quality.sh
	@$(BUILD)/native/bench/quality/veltrane_quality --tool $(BUILD)/native/tool/veltrane --ffmpeg ffmpeg \
	  --out $(QUALITY_DIR) --frames $(QUALITY_FRAMES) --jobs $(JOBS) $(if $(QUALITY_SETS),--sets '$(QUALITY_SETS)')
	@echo "== quality: the table is in $(QUALITY_DIR)/quality.md"
