# The README's commands. Every target but the checkers (lint) installs what is
# missing first.
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test install uninstall package bench fuzz format lint lint-format lint-code clean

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
# last install listed. CMake's own install_manifest.txt is no record of that:
# every install rewrites it, cpack's staging install for `make package`
# included, so the list is kept under a name only this target writes.
PREFIX ?= /usr/local
install: build
	cmake --install build/default --prefix $(PREFIX)
	cp build/default/install_manifest.txt build/default/make_install_manifest.txt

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

# The C++ sources the layout applies to (the test fixtures keep theirs).
CLANG_FORMAT ?= $(shell command -v clang-format-14 || command -v clang-format)
FORMATTED = $(shell git ls-files -- 'core/*.h' 'core/*.cpp' 'desktop/*.h' 'desktop/*.cpp' \
	'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' ':!tests/fixtures')

# Rewrites the sources in the layout of .clang-format.
format:
	$(CLANG_FORMAT) -i $(FORMATTED)

# Every checker: the layout, then clang-tidy and the page's ESLint.
lint: lint-format lint-code

lint-format:
	$(CLANG_FORMAT) --dry-run --Werror $(FORMATTED)

# clang-tidy over core/ and desktop/ (the checks of .clang-tidy) and over
# tests/ and bench/ (their own .clang-tidy), then the page's ESLint when it
# has one. It checks what is there and installs nothing: the build is only
# configured, for its compile commands (make configure installs what that
# needs).
lint-code:
	cmake --preset default
	run-clang-tidy-14 -p build/default -j $(JOBS) -quiet '^$(CURDIR)/(core|desktop|bench|tests/(?!fixtures/))'
	if node -e "process.exit(require('./frontend/package.json').scripts?.lint ? 0 : 1)"; then \
		npm --prefix frontend run lint; \
	fi

clean:
	rm -rf build
