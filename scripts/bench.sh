#!/usr/bin/env bash
# Builds loop_bench and runs it under Wine in the build's prefix. Arguments
# go to the benchmark (--count=N, --samples=N, --json).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target loop_bench
export WINEPREFIX="$PWD/build/wineprefix"
tests/wine/prefix.sh start >/dev/null
set +e
tests/wine/run.sh build/bench/loop_bench.exe "$@"
rc=$?
set -e
tests/wine/prefix.sh stop >/dev/null
exit $rc
