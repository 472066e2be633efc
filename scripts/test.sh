#!/usr/bin/env bash
# Installs what is missing, builds everything for Windows and runs all tests
# under Wine (one test process per test binary, one wineserver for the run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw -- -k 0
ctest --preset mingw "$@"
