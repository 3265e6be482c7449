# Front door: `make test` and `make play` do the whole set-up from a fresh clone.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap build test bench play screenshots asan clean

all: build

bootstrap:
	@tools/bootstrap

build: bootstrap
	cmake --preset headless >/dev/null
	cmake --build --preset headless -j $(JOBS)

test: build
	ctest --preset headless -j $(JOBS)
	$(MAKE) asan

asan: bootstrap
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: build
	cmake --build --preset headless --target bench

play:
	@tools/play

screenshots:
	@tools/screenshots

clean:
	rm -rf build build-asan
