# The two everyday commands: `make run` and `make test`. Both install what is missing first.
JOBS ?= 2
RUN_DIR  := build/release
TEST_DIR := build/test
BENCH_DIR := build/bench

.PHONY: run test bench fuzz deps build-run build-test install deb clean

deps:
	@bash scripts/install-deps

build-run: deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARIA_TESTS=OFF
	cmake --build $(RUN_DIR) -j $(JOBS)

run: build-run
	./$(RUN_DIR)/bin/tessaria

# Installs into PREFIX (default /usr/local; PREFIX=~/.local needs no root) and refreshes the
# desktop's caches of applications, MIME types and icons where their tools exist.
PREFIX ?= /usr/local
install: build-run
	cmake --install $(RUN_DIR) --prefix $(PREFIX)
	-update-desktop-database -q $(PREFIX)/share/applications 2>/dev/null
	-update-mime-database $(PREFIX)/share/mime 2>/dev/null
	-gtk-update-icon-cache -q -t $(PREFIX)/share/icons/hicolor 2>/dev/null

# The Debian package tessaria_<version>_<arch>.deb in build/release (installs under /usr).
deb: build-run
	@bash scripts/install-deps --deb
	cd $(RUN_DIR) && cpack -G DEB
	@ls $(RUN_DIR)/tessaria_*.deb

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARIA_SANITIZE=ON -DTESSARIA_TESTS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_DIR) && XDG_RUNTIME_DIR=$$(mktemp -d) ctest --output-on-failure -j $(JOBS)

bench:
	@bash scripts/install-deps --bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARIA_TESTS=OFF -DTESSARIA_APP=ON -DTESSARIA_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	python3 scripts/bench-table $(BENCH_DIR)/bin

# libFuzzer targets (clang), each run for FUZZ_SECONDS, two at a time: make fuzz FUZZ_SECONDS=600.
# An input of at most 64 KB that makes the reader ask for more than 1 GB at once, or hold more
# than 2 GB, is a finding.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := bmp png jpeg gif tiff ico heif picture project settings metafile
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIA_APP=OFF \
	  -DTESSARIA_TESTS=OFF -DTESSARIA_FUZZ=ON -DTESSARIA_SANITIZE=ON
	cmake --build build/fuzz -j $(JOBS)
	./build/fuzz/bin/make_seeds build/fuzz/corpus
	printf '%s\n' $(FUZZ_TARGETS) | TESSARIA_METAFILE_HELPER=$(CURDIR)/build/fuzz/bin/tessaria-metafile \
	  xargs -P 2 -I{} sh -c './build/fuzz/bin/{}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	    -rss_limit_mb=2048 -malloc_limit_mb=1024 -artifact_prefix=build/fuzz/{}- build/fuzz/corpus/{} > build/fuzz/{}.log 2>&1 \
	    && echo "{}: $$(grep -o "#[0-9]*.*DONE.*" build/fuzz/{}.log | tail -1)" || { echo "{}: FOUND A FAULT"; tail -40 build/fuzz/{}.log; exit 255; }'

clean:
	rm -rf build
