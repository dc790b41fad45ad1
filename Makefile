# Thin front door; the work is done by scripts/ and CMake.
.PHONY: all dist test demo bench clean

all:
	./scripts/install-deps.sh
	TDB_TREES=dist ./scripts/build.sh

BUILD := $(or $(TDB_BUILD),build)
DELIVERABLES = tidbel32.exe tdbstp32.dll tdbrex32.dll tdbnw32.dll tdcv4232.exe killtd32.exe

dist: all
	rm -rf dist && mkdir -p dist
	for f in $(DELIVERABLES); do cp $(BUILD)/dist/bin/$$f dist/ || exit 1; done
	cp $(BUILD)/dist/bin/tidbell.htm dist/
	python3 tests/dist/check_imports.py tests/dist/imports-allowed.txt $(addprefix dist/,$(DELIVERABLES))

test:
	./scripts/test.sh

demo:
	./scripts/demo.sh

bench:
	./scripts/bench.sh

clean:
	rm -rf build dist
