# Entry points: `make` builds the presets and runs the demo; `make test` runs every test.
# `make soak` and `make fuzz-long` are the long reliability runs.
PRESETS := native i386 windows fuzz
SOAK_NOTICES ?= 100000
SOAK_FOLDER ?= /tmp
FUZZ_SECONDS ?= 600

.PHONY: all setup build test dist soak bench fuzz-long fuzz-seeds $(addprefix build-,$(PRESETS)) $(addprefix test-,$(PRESETS)) clean

all: build dist
	@if [ -x scripts/demo.sh ]; then scripts/demo.sh; fi

setup:
	@bash scripts/setup.sh

build: $(addprefix build-,$(PRESETS))

$(addprefix build-,$(PRESETS)): build-%:
	@bash scripts/setup.sh $*
	cmake --preset $*
	cmake --build --preset $*

dist: build-windows
	mkdir -p dist
	cp build/windows/Harvane.dll build/windows/harvane-check.exe build/windows/harvane-host.exe dist/
	@echo "dist/Harvane.dll: $$(stat -c %s dist/Harvane.dll) bytes"
	cpack --config build/windows/CPackConfig.cmake -B build/windows/package
	cp build/windows/package/Harvane-*-win32.zip dist/
	@echo "dist/$$(cd build/windows/package && ls Harvane-*-win32.zip): the release package"
	cd dist && sha256sum Harvane-*-win32.zip Harvane.dll harvane-check.exe harvane-host.exe > SHA256SUMS
	@cat dist/SHA256SUMS

# Every preset's tests, then the shipped programs built a second time from nothing must come
# out byte for byte the same.
test: $(addprefix test-,$(PRESETS))
	scripts/check-reproducible.sh

# Each preset's tests need its own build and what they read from another: the native tests
# run the windows preset's DLL in an x86 emulator.
test-native: build-windows
test-native test-i386 test-fuzz: test-%: build-%
	ctest --preset $*
test-windows: build-windows
	ctest --preset windows; status=$$?; scripts/wine-run.sh build/wine-prefix --stop; exit $$status

# Release builds without sanitizers, each benchmark with its ratio tables; the vector math
# also as the 32-bit x86 code the DLL is, run directly.
bench: setup
	cmake --preset bench && cmake --build --preset bench && cmake --build --preset bench --target check_benchmark
	cmake --preset bench-i386 && cmake --build --preset bench-i386
	cmake --preset windows && cmake --build --preset windows --target wine_notice_benchmark
	build/bench/notice_benchmark
	build/bench/vector_math_benchmark
	build/bench/check_benchmark --folder build/bench/check-benchmark-server
	build/bench-i386/vector_math_benchmark
	scripts/wine-run.sh build/wine-prefix build/windows/wine_notice_benchmark.exe \
	  Z:$(CURDIR)/build/windows/Harvane.dll Z:$(CURDIR)/build/windows/extension-libraries/bhs-all.dll
	scripts/wine-run.sh build/wine-prefix --stop

# The whole life with SOAK_NOTICES level-loaded notices, on both Linux builds, the server
# folder made in SOAK_FOLDER; then the shipped DLL under Wine through harvane-host.exe.
soak: build-native build-i386 build-windows
	build/native/reliability_soak --notices $(SOAK_NOTICES) --folder-in $(SOAK_FOLDER)
	$$(grep -q '^HARVANE_I386_RUNS_NATIVELY:BOOL=ON' build/i386/CMakeCache.txt || echo qemu-i386-static) \
	  build/i386/reliability_soak --notices $(SOAK_NOTICES) --folder-in $(SOAK_FOLDER)
	scripts/wine-soak.sh build/windows $(SOAK_NOTICES) $(SOAK_FOLDER)

# Each fuzz target on random input for FUZZ_SECONDS, two at a time, from its seeds; new
# inputs are kept in build/fuzz/fuzz/corpus/<target>, crashes in build/fuzz/fuzz/artifacts/<target>.
fuzz-long: build-fuzz
	HARVANE_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz --timeout $$(( $(FUZZ_SECONDS) + 300 ))

# What fuzz-long found that reaches code the seeds do not, added to the seeds (libFuzzer's merge).
fuzz-seeds: build-fuzz
	@for found in $(CURDIR)/build/fuzz/fuzz/corpus/*/; do \
	  name=$$(basename "$$found"); \
	  log=$$($(CURDIR)/build/fuzz/$$name -merge=1 -detect_leaks=0 $(CURDIR)/fuzz/corpus/$$name "$$found" 2>&1) \
	    || { echo "$$log" | tail -n 20; echo "$$name: the merge failed"; exit 1; }; \
	  echo "$$log" | sed -n "s|^MERGE-OUTER: \([0-9]* new files\).*|$$name: \1 in fuzz/corpus/$$name|p"; \
	done

clean:
	rm -rf build dist
