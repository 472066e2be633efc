#!/usr/bin/env bash
# Builds lumo_uninstall.exe and runs it under Wine in the build's prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target lumo_uninstall
export WINEPREFIX="$PWD/build/wineprefix"
tests/wine/prefix.sh start
set +e
tests/wine/run.sh build/Uninstall/lumo_uninstall.exe "$@"
rc=$?
set -e
echo "lumo_uninstall.exe exited with code $rc"
# Until the setup runtime and the tasks arrive, the program only loads its
# embedded task graph: 0 means it parsed.
if [ $rc = 0 ]; then echo "embedded task graph: parsed"; else echo "embedded task graph: failed to load"; fi
tests/wine/prefix.sh stop >/dev/null
exit $rc
