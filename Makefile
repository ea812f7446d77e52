# A thin layer over CMake: the two set-up commands and a few more.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo bench asan clean

all: build

build:
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@bash examples/demo.sh $(BUILD)/zephr

bench: build
	@bash bench/run.sh $(BUILD)/zephr

asan:
	@$(MAKE) --no-print-directory BUILD=build-asan CMAKE_ARGS=-DZEPHR_SANITIZE=ON test

clean:
	rm -rf build build-*

# Windows: a static zephr.exe cross-built with mingw-w64.
.PHONY: windows
windows:
	@cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZEPHR_TESTS=OFF >/dev/null
	@cmake --build build-win -j $(JOBS)
