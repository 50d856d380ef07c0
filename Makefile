# make run: build everything, pack the default intro with its release files and run it in a window.
# make test: build everything and run every test.
PRESET ?= default
BUILD := build/$(PRESET)
RELEASE := build/release
INTRO := quorvantis

.PHONY: all deps configure build release run test bench asan clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

release: build
	@cmake --build --preset $(PRESET) --target release

run: release
	cd $(RELEASE) && ./$(INTRO)

test: release
	@ctest --preset $(PRESET)

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

clean:
	rm -rf build
