# The two commands of the README: `make run` and `make test`. Both set up what is missing first:
# `make run` what building and running need, `make test` also what the tests need.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all build run test bench clean

all: build

build:
	@scripts/setup.sh run
	@scripts/configure.sh $(BUILD_DIR)
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run:
	@scripts/setup.sh run
	@scripts/configure.sh $(BUILD_DIR)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target nuvaro
	@$(BUILD_DIR)/nuvaro

test:
	@scripts/setup.sh test
	@scripts/configure.sh $(BUILD_DIR) tests
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@scripts/run-tests.sh $(BUILD_DIR)

bench:
	@scripts/setup.sh test
	@scripts/configure.sh $(BUILD_DIR) tests
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target nuvaro_bench
	@$(BUILD_DIR)/nuvaro_bench

clean:
	@rm -rf $(BUILD_DIR)
