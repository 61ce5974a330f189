# The two commands of the README: `make run` and `make test`. Both set up what is missing first.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@scripts/setup.sh

configure: setup
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	    cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/nuvaro

test: build
	@scripts/run-tests.sh $(BUILD_DIR)

bench: build
	@$(BUILD_DIR)/nuvaro_bench

clean:
	@rm -rf $(BUILD_DIR)
