# Kelvatun: the two set-up commands.
#   make test  installs what is missing, builds with ASan+UBSan and runs every test
#   make run   installs what is missing, builds a release build and starts the program

PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev libxlsxwriter-dev zlib1g-dev
TEST_DIR := build/sanitize
REL_DIR  := build/release
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps test run configure-release build-release bench clean

all: test

deps:
	@missing=""; \
	for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages:$$missing (run as root, or install them with apt-get)"; exit 1; \
	  fi; \
	fi

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	      -DKELVATUN_SANITIZE=ON -DKELVATUN_BUILD_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

configure-release: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build-release: configure-release
	cmake --build $(REL_DIR) -j $(JOBS)

# The program alone: no test or benchmark is built for it.
run: configure-release
	cmake --build $(REL_DIR) -j $(JOBS) --target kelvatun
	$(REL_DIR)/kelvatun

bench: configure-release
	cmake --build $(REL_DIR) -j $(JOBS) --target kelvatun_bench kelvatun_ui_bench
	$(REL_DIR)/bench/kelvatun_bench
	QT_QPA_PLATFORM=offscreen $(REL_DIR)/bench/kelvatun_ui_bench

clean:
	rm -rf build
