#!/usr/bin/env bash
# build_and_run.sh TARGET PROGRAM [args...]: installs what is missing, builds
# TARGET and runs PROGRAM (a path below build/) under Wine in the build's
# prefix, with a wineserver for this run only. Exits with the program's code.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
program=$2
shift 2
bash scripts/setup.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target "$target"
export WINEPREFIX="$PWD/build/wineprefix"
tests/wine/prefix.sh start >/dev/null
set +e
tests/wine/run.sh "build/$program" "$@"
rc=$?
set -e
tests/wine/prefix.sh stop >/dev/null
exit $rc
