# Front door: `make test` and `make play` do the whole set-up from a fresh clone.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap build test bench play screenshots asan libcxx desktop desktop-test clean

all: build

bootstrap:
	@tools/bootstrap

build: bootstrap
	cmake --preset headless >/dev/null
	cmake --build --preset headless -j $(JOBS)

test: build
	ctest --preset headless -j $(JOBS)
	$(MAKE) asan
	$(MAKE) libcxx
	$(MAKE) desktop-test

asan: bootstrap
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The game core with clang 14 and libc++, as the web build compiles it; the scenarios must play the same.
libcxx: bootstrap
	cmake --preset libcxx >/dev/null
	cmake --build --preset libcxx -j $(JOBS)
	ctest --preset libcxx -j $(JOBS)

# The desktop front end: renders off-screen (SDL's offscreen driver, Mesa), so no display is needed.
desktop: bootstrap
	cmake --preset desktop >/dev/null
	cmake --build --preset desktop -j $(JOBS)

desktop-test: desktop
	SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 ctest --preset desktop -j 4

bench: build desktop
	cmake --build --preset headless --target bench
	cmake --build --preset desktop --target run-bench-desktop-frame

play:
	@tools/play

screenshots:
	@tools/screenshots

clean:
	rm -rf build build-asan build-libcxx build-desktop
