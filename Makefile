# One-command entry points; each installs what a fresh Debian or Ubuntu machine lacks.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps configure build test run stress fuzz bench clean

deps:
	@scripts/deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	scripts/run-tests $(BUILD)

run: build
	scripts/run-dolk $(BUILD)

stress: build
	scripts/run-tests $(BUILD) -L stress

bench: build
	bench/run-bench.sh $(BUILD)

fuzz: deps
	scripts/run-fuzz

clean:
	rm -rf $(BUILD)
