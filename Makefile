# Front door: `make test` and `make play` do the whole set-up from a fresh clone.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap style build test bench play screenshots asan libcxx desktop desktop-test web web-deps web-test web-determinism web-bench play-web clean

all: build

bootstrap:
	@tools/bootstrap

# The house format: clang-format's output, at most 120 columns, an index at the head of every long file.
style: bootstrap
	@tools/check-style

build: bootstrap
	cmake --preset headless >/dev/null
	cmake --build --preset headless -j $(JOBS)

test: style build
	ctest --preset headless -j $(JOBS)
	$(MAKE) asan
	$(MAKE) libcxx
	$(MAKE) desktop-test
	$(MAKE) web-test
	$(MAKE) web-determinism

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
	$(MAKE) web-bench

# The web game: build-web/site, served by velmora-scores --site (Emscripten 3.1.6 from Debian; its
# optimiser finds acorn through NODE_PATH). At most 6 jobs: the machine is shared.
WEB_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 6 ] && n=6; echo $$n)
export NODE_PATH := /usr/share/nodejs
web: bootstrap
	cmake --preset web >/dev/null
	cmake --build --preset web --target site -j $(WEB_JOBS)

# puppeteer-core and webdriverio from the lock file, driving Debian's chromium, firefox-esr and
# WebKitGTK: no browser or driver is downloaded.
web-deps:
	cd tests/web && npm ci --no-audit --no-fund --ignore-scripts >/dev/null

web-test: web build web-deps
	cd tests/web && VELMORA_SITE=$(CURDIR)/build-web/site VELMORA_SCORES=$(CURDIR)/build/bin/velmora-scores \
	  VELMORA_SCENARIOS=$(CURDIR)/tests/scenarios VELMORA_HEADLESS=$(CURDIR)/build/bin/velmora-headless npm test

# The determinism session as Emscripten builds it, run under node: the golden hash of the native builds.
web-determinism: bootstrap
	cmake --preset web >/dev/null
	cmake --build --preset web --target velmora-determinism -j $(WEB_JOBS)
	node build-web/bin/velmora-determinism.js --check

web-bench: web build web-deps
	cd tests/web && VELMORA_SITE=$(CURDIR)/build-web/site VELMORA_SCORES=$(CURDIR)/build/bin/velmora-scores npm run --silent bench

play-web: web build
	@tools/web/play

play:
	@tools/play

screenshots:
	@tools/screenshots

clean:
	rm -rf build build-asan build-libcxx build-desktop build-web
