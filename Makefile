# A thin layer over CMake: the two set-up commands and a few more.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# No "Entering directory" lines from the makes under CMake.
MAKEFLAGS += --no-print-directory

.PHONY: all build test test-windows demo demo-build pictures bench asan clean format format-check

all: build

build:
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The probes for the suites under wine and in DOSBox belong to the targets
# that use them, so that no other make (make clean, make build) runs them; a
# value given on the command line or in the environment goes first.
# The end-to-end suite runs against zephr.exe under wine too, where both are installed.
test: WINE_TESTS ?= $(shell command -v wine >/dev/null 2>&1 && command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 && echo yes)
# A prefix made before wine32 was installed runs nothing once it is: one prefix with it, one without.
test-windows: WINEPREFIX ?= /tmp/zephr-wine-$(shell id -u)$(shell test -x /usr/lib/wine/wine && echo -wow)
# And against ZEPHR.EXE in DOSBox, where dosbox and g++-multilib are installed.
test: DOS_TESTS ?= $(shell command -v dosbox >/dev/null 2>&1 && echo 'int x;' | \
  g++ -m16 -ffreestanding -include cstdint -x c++ -fsyntax-only - >/dev/null 2>&1 && echo yes)

# The build and every part that can run here, then one verdict line for all
# of them; at a terminal one line a suite, the whole log in $(BUILD)/test.log.
# QUIET=no shows every line there too, QUIET=yes none elsewhere.
QUIET ?=
test:
	@bash tests/all.sh $(BUILD) $(JOBS) "$(WINE_TESTS)" "$(DOS_TESTS)" "$(MAKE)" "$(QUIET)"

test-windows: build windows
	@echo "== end-to-end tests against build-win/zephr.exe under wine"
	@WINEPREFIX=$(WINEPREFIX) bash tests/windows/run-suite.sh $(BUILD)/tests/e2e_tests build-win/zephr.exe

# The program alone, quietly (no tests, no GoogleTest), for the demo and the pictures.
demo-build:
	@cmake -S . -B build-demo -DZEPHR_TESTS=OFF >/dev/null
	@cmake --build build-demo --target zephr -j $(JOBS) >/dev/null

demo: demo-build
	@bash examples/demo.sh build-demo/zephr build-demo

# The README's pictures in docs/, from a run of the sample board at a pinned clock (ansilove).
pictures: demo-build
	@bash docs/pictures.sh build-demo/zephr docs

bench: build
	@bash bench/run.sh $(BUILD)/zephr

asan:
	@$(MAKE) --no-print-directory BUILD=build-asan CMAKE_ARGS=-DZEPHR_SANITIZE=ON WINE_TESTS=no DOS_TESTS=no test

clean:
	rm -rf build build-* dist

# Every source as .clang-format lays it out: format rewrites, format-check only tells.
SOURCES = git ls-files '*.cpp' '*.h'
format:
	@$(SOURCES) | xargs clang-format -i
format-check:
	@$(SOURCES) | xargs clang-format --dry-run -Werror && echo "every source is formatted"

# Windows: a static zephr.exe cross-built with mingw-w64.
.PHONY: windows
windows:
	@cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZEPHR_TESTS=OFF >/dev/null
	@cmake --build build-win -j $(JOBS)

# 32-bit Windows: the same, with mingw-w64's i686 compiler (apt-get install g++-mingw-w64-i686).
.PHONY: windows32
windows32:
	@cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DZEPHR_TESTS=OFF >/dev/null
	@cmake --build build-win32 -j $(JOBS)

# DOS: ZEPHR.EXE built with the host's g++ in 16-bit mode (g++-multilib).
.PHONY: dos test-dos bench-dos
dos:
	@cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DZEPHR_TESTS=OFF >/dev/null
	@cmake --build build-dos -j $(JOBS)
	@bash platform/dos/sizes.sh build-dos/ZEPHR.MAP build-dos/SIZES.md

# ZEPHR.EXE timed in DOSBox at fixed cycles beside two bare read loops of
# the bench (bench/dos/run.sh); BENCH_DOS_RUNS, BENCH_DOS_SIZES,
# BENCH_DOS_CYCLES and BENCH_DOS_TIMEOUT change what is run.
bench-dos: dos
	@bash bench/dos/run.sh build-dos

# The end-to-end suite against build-dos/ZEPHR.EXE, every run in DOSBox without a window.
test-dos: build dos
	@echo "== end-to-end tests against build-dos/ZEPHR.EXE in DOSBox"
	@bash tests/dos/run-suite.sh $(BUILD)/tests/e2e_tests build-dos/ZEPHR.EXE $(JOBS)

# The program, zephr(1), the README, the LICENSE and the sample board under PREFIX (in DESTDIR), stripped.
# A build of its own without the tests, so that installing needs no GoogleTest.
PREFIX ?= /usr/local
INSTALL_BUILD ?= build-install
.PHONY: install dist
install:
	@cmake -S . -B $(INSTALL_BUILD) -DZEPHR_TESTS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS) --target zephr
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)" --strip

# dist/: the Debian package and the zips for 64-bit and 32-bit Windows and for DOS, built in build-dist/.
dist:
	@JOBS=$(JOBS) bash packaging/dist.sh
