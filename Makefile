# The README's commands. Every target installs what is missing first.
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test install uninstall package bench fuzz clean

deps:
	scripts/install-deps

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $(JOBS)

# Starts the desktop application from the default build.
run: build
	build/default/mirrovane

test: build
	ctest --preset default -j $(JOBS) --output-on-failure

# Installs under /usr/local (PREFIX=... elsewhere); uninstall removes what the
# last install listed in build/default/install_manifest.txt.
PREFIX ?= /usr/local
install: build
	cmake --install build/default --prefix $(PREFIX)

uninstall:
	cmake --build --preset default --target uninstall

# The Debian package: build/default/mirrovane_<version>_amd64.deb
package: build
	cd build/default && cpack -G DEB

bench:
	scripts/install-deps --bench
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	bench/run-all

# A longer fuzzing session for people (minutes per target); CI runs a short one.
FUZZ_SECONDS ?= 300
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzz --seconds $(FUZZ_SECONDS)

clean:
	rm -rf build
