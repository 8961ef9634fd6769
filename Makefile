# One-command entry points; each installs what a fresh Debian or Ubuntu machine lacks.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps configure build test run dist stress fuzz bench clean

deps:
	@scripts/deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	scripts/run-tests $(BUILD)

# Builds only what it runs: dolk.exe, its DLLs, the samples and dolk-log. PORT=sim or
# PORT=COM3 chooses the serial port (see scripts/run-dolk).
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target dolk_product
	PORT="$(PORT)" scripts/run-dolk $(BUILD)

# dist/dolk-<version>-win64.zip (the portable folder) and dist/dolk-<version>-setup.exe.
dist: configure
	cmake --build $(BUILD) -j $(JOBS) --target dolk_product dolk_sdk
	packaging/make-dist $(BUILD) dist

stress: build
	scripts/run-tests $(BUILD) -L stress

bench: build
	bench/run-bench.sh $(BUILD)

fuzz: deps
	scripts/run-fuzz

clean:
	rm -rf $(BUILD)
