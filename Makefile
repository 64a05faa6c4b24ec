# Three builds of one CMake project: native x86-64 Linux, static i686 Linux (tests under qemu-i386)
# and i686 Windows (the plug-in "Veltrane.auf"; tests under Wine). dist/ collects what ships.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
DEMO_DIR ?= out/demo

BUILDS := native i686 win32
toolchain_native :=
toolchain_i686 := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-linux.cmake
toolchain_win32 := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-mingw.cmake

.PHONY: all setup configure $(BUILDS) dist test demo bench fuzz clean

all: dist

setup:
	@./tools/setup.sh

$(BUILD)/%/CMakeCache.txt: | setup
	@cmake -S . -B $(BUILD)/$* $(toolchain_$*) $(CMAKE_FLAGS) >/dev/null

configure: $(foreach b,$(BUILDS),$(BUILD)/$(b)/CMakeCache.txt)

$(BUILDS): %: $(BUILD)/%/CMakeCache.txt
	@cmake --build $(BUILD)/$* -j $(JOBS)

dist: $(BUILDS)
	@./tools/collect-dist.sh $(BUILD) dist

test: dist
	@./tools/run-tests.sh $(BUILD) $(JOBS)

demo: dist
	@dist/veltrane --demo $(DEMO_DIR)
	@cp $(DEMO_DIR)/demo.png docs/demo.png

clean:
	rm -rf $(BUILD) dist out
