# The entry point: `make run` and `make test` set up a fresh machine, build and go.
# Everything builds with CMake into build/ (a runnable tree); the sanitizer, fuzz and bench
# builds have folders of their own.

JOBS    ?= $(shell nproc)
PREFIX  ?= /usr/local
URL     ?=
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

DEPS    = scripts/install-deps
CONFIG  = cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

.PHONY: all build run test test-asan test-fuzz install uninstall deb bench fuzz clean

all: build

build:
	@$(DEPS) build
	@$(CONFIG) -B build >/dev/null
	@cmake --build build -j $(JOBS)

run:
	@$(DEPS) build run
	@$(MAKE) --no-print-directory build
	@scripts/run-demo $(URL)

# The unit tests and the script tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (leaks included), the fuzz smoke runs, then every test of the main build; CTest's summary line
# comes last, then a line for each part skipped for want of its data (../shared, see README.md).
test:
	@$(DEPS) build run test
	@$(DEPS) package || echo "make test: the package tools are missing; the package test is skipped"
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory test-asan test-fuzz
	@cd build && status=0 && \
	    ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 600 || status=$$?; \
	    grep -h '^SKIPPED: ' Testing/Temporary/LastTest.log 2>/dev/null; exit $$status

test-asan:
	@$(CONFIG) -B build-asan -DPELARO_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest -L '^(unit|tcl)$$' --output-on-failure -j $(JOBS) --timeout 600

test-fuzz:
	@CC=clang CXX=clang++ $(CONFIG) -B build-fuzz -DPELARO_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@cd build-fuzz && ctest -L fuzz --output-on-failure -j $(JOBS) --timeout 600

# The browser (PREFIX/bin/pelaro, PREFIX/lib/pelaro, PREFIX/share/pelaro, the desktop entry,
# icons and manual pages) and the parlo library; DESTDIR=... stages it elsewhere. A PREFIX
# may hold spaces; one or a DESTDIR that holds a line break is refused.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last `make install` put in place, as build/install_manifest.txt lists it,
# and the folders it made (desktop/install_dirs.cmake records them), and prints each. It
# refuses, removing nothing, when its DESTDIR (or a PREFIX given to it) is not that install's.
uninstall:
	@DESTDIR="$(DESTDIR)" $(if $(filter command line environment%,$(origin PREFIX)),PREFIX="$(PREFIX)") \
	    desktop/uninstall.sh build/install_manifest.txt

# The Debian packages pelaro, libparlo0 and libparlo-dev, built from a scratch copy of the
# tree as it is (committed or not) in DEB_DIR/src; the .deb files land in DEB_DIR. The
# package's version is the browser's release, as CMake writes it (pelaro-version, in a folder
# configured for that alone). DEB_BUILD_OPTIONS=nocheck unless given.
DEB_DIR ?= build-deb
DEB_BUILD_OPTIONS ?= nocheck

deb:
	@$(DEPS) build package
	@rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/src
	@cmake -S . -B $(DEB_DIR)/version -DPELARO_VERSION_ONLY=ON >/dev/null
	@git ls-files -z --cached --others --exclude-standard | \
	    tar --null -T - --ignore-failed-read -cf - | tar -xf - -C $(DEB_DIR)/src
	@version=$$(cat $(DEB_DIR)/version/pelaro-version) && test -n "$$version" && \
	    sed -i "1s/([^)]*)/($$version-1)/" $(DEB_DIR)/src/debian/changelog
	@cd $(DEB_DIR)/src && DEB_BUILD_OPTIONS="$(DEB_BUILD_OPTIONS) parallel=$(JOBS)" \
	    dpkg-buildpackage -us -uc -b
	@ls $(DEB_DIR)/*.deb

bench:
	@$(DEPS) build run test bench
	@$(CONFIG) -B build-bench -DPELARO_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@cd build-bench && ctest -L bench -V --timeout 1200

fuzz:
	@$(DEPS) build fuzz
	@CC=clang CXX=clang++ $(CONFIG) -B build-fuzz -DPELARO_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzz build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-fuzz build-bench
