# make run  - installs what is missing, builds, starts the player
# make test - installs what is missing, builds, runs every test
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
CTEST_ARGS ?=

.PHONY: deps test-deps configure build run test clean

deps:
	@scripts/install-deps.sh

test-deps:
	@scripts/install-deps.sh --test

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

run: build
	$(BUILD)/src/app/brivano

test: test-deps build
	scripts/with-sound-server.sh ctest --test-dir $(BUILD) --output-on-failure $(CTEST_ARGS)

clean:
	rm -rf $(BUILD)
