# SPDX-License-Identifier: GPL-3.0-or-later
# make run: build the intro and its tools, pack the default intro with its release files and run it in a
#           window.
# make test: build everything and run every test: the native suite, the Windows build's and the browser
#            build's (installing what they need first; the Windows intro first, so that the intro
#            maker's Windows download is tested under wine too).
# make test-native: the native suite alone, for any preset (make asan, make tsan).
# make package: the .debs (quorvantis, quorvantis-tools and its debug symbols) and the release zips in
#               build/package/, with the Windows and web bare intros built too.
# make bench-report: the performance table against independent floors, dated, with the machine beside it.
# make docs-pictures: the README's pictures in docs/, from headless runs of the default release.
# make web: the browser page in build/web; make web-run serves it; make test-web runs its tests.
# Builds and tests run on every core (JOBS=N for fewer); the presets name no job count.
PRESET ?= default
JOBS ?= $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(JOBS)
export CTEST_PARALLEL_LEVEL ?= $(JOBS)
BUILD := build/$(PRESET)
RELEASE := $(BUILD)/release
INTRO := quorvantis

.PHONY: all deps test-deps configure build release run test test-native bench bench-report asan tsan package package-deps docs-pictures clean web web-run test-web

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

release: build
	@cmake --build --preset $(PRESET) --target release

# make run builds only what it runs (the intro, introtool, artgen) and says only what goes wrong.
run: configure
	@cmake --build --preset $(PRESET) --target release -- --no-print-directory --silent >/dev/null
	@cd $(RELEASE) && ./$(INTRO)

test-deps:
	@scripts/install-deps --test
	@scripts/install-web-test-deps

test: test-deps release
	@ctest --preset $(PRESET)
	@scripts/test-windows
	@scripts/test-web $(BUILD)

test-native: release
	@ctest --preset $(PRESET)

# make package, like make run, says only what goes wrong, and at its end where the packages are.
package: package-deps configure
	@cmake --build --preset $(PRESET) --target release -- --no-print-directory --silent >/dev/null
	@scripts/build-windows >/dev/null
	@scripts/build-web $(BUILD) >/dev/null
	@out=$$(cmake --build --preset $(PRESET) --target packages -- --no-print-directory --silent 2>&1) || \
	  { echo "$$out" >&2; exit 1; }
	@echo "make package: the packages are in build/package/:"
	@cd build/package && ls -1 *.deb *.zip | sed 's/^/  /'

package-deps:
	@scripts/install-deps --package

docs-pictures: package-deps release
	@cmake --build --preset $(PRESET) --target docs-pictures

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

# Every row of the performance table against floors the project does not write, with the date and the
# machine (bench/report; about ten minutes, most of it the window's rounds).
bench-report: configure
	@$(MAKE) --no-print-directory -s release >/dev/null
	@bench/report $(BUILD) $(RELEASE)

asan:
	@$(MAKE) --no-print-directory test-native PRESET=asan

tsan:
	@$(MAKE) --no-print-directory test-native PRESET=tsan

web: configure
	@scripts/install-deps --web
	@scripts/build-web $(BUILD)

web-run: web
	@echo "Serving the intro on http://127.0.0.1:8000/ (Ctrl+C ends)"
	@cd build/web && python3 -m http.server 8000 --bind 127.0.0.1

test-web: configure
	@scripts/test-web $(BUILD)

clean:
	rm -rf build

# make windows: the intro cross-built for Windows, packed into build/windows/release (scripts/build-windows).
# make test-windows: the Windows build's own tests and the packed intro under wine in Xvfb.
.PHONY: windows test-windows
windows:
	@scripts/install-deps --windows
	@scripts/build-windows

test-windows:
	@scripts/install-deps --windows
	@scripts/test-windows
