# The two commands of the README: `make run` and `make test`.
# Both install what is missing first, so they work on a fresh Debian 12 machine.

JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: run test sanitize asan tsan bench deps build clean icon fuzz soak format format-check

deps:
	@bash tools/install-deps.sh

build/default/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset default

build: deps build/default/build.ninja
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/zepral6n

test: build
	cd build/default && ctest $(CTEST_FLAGS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

sanitize: asan tsan

# The figures come from the normal build; the bench preset adds the start-up timeline.
bench: build
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target zepral6n bench-floor
	bash bench/run.sh build/default build/bench

# Each libFuzzer target for FUZZ_SECONDS from its seed corpus (fuzz/corpus), then a
# table of what it did and found; FUZZ_TARGETS picks some of them.
FUZZ_SECONDS ?= 600
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_TARGETS="$(FUZZ_TARGETS)" bash fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# The real program under load for SOAK_MINUTES of streaming and a thousand cycles of
# each kind (as root, like the end-to-end tests); prints one table.
SOAK_MINUTES ?= 10
soak: build
	SOAK_MINUTES=$(SOAK_MINUTES) bash bench/soak.sh build/default

# Redraws resources/icon.png with our generator; the PNG is committed.
icon: build
	./build/default/tools/make-icon resources/icon.png

clean:
	rm -rf build

# Every C++ file as .clang-format says; format-check only says which differ (CI runs it).
FORMATTED = git ls-files '*.cpp' '*.h'
format: deps
	$(FORMATTED) | xargs clang-format -i
format-check: deps
	$(FORMATTED) | xargs clang-format --dry-run -Werror

# Installs the default build under PREFIX, and under DESTDIR when one is given:
# `sudo make install`, or `make install DESTDIR=/tmp/stage PREFIX=/usr`.
PREFIX ?= /usr/local
.PHONY: install package
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)" --strip

# build/package/zepral6n_<version>_amd64.deb, packed by cpack from the default build;
# install it with `sudo apt install ./build/package/zepral6n_*.deb`.
package: build
	cpack --config build/default/CPackConfig.cmake -B build/package
