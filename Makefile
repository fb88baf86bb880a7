# make run  - installs what is missing, builds, starts the player
# make test - installs what is missing, builds, runs every test
# make install [PREFIX=/usr/local] [DESTDIR=...] - builds and installs; make uninstall removes it
# make package - builds the Debian package (build/brivano_*.deb)
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
CTEST_ARGS ?=
PREFIX ?= /usr/local

.PHONY: deps test-deps configure build run test install uninstall package clean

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

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what the last install put in place (CMake lists it in install_manifest.txt).
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	xargs -d '\n' rm -f -- < $(BUILD)/install_manifest.txt

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
