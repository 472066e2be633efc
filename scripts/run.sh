#!/usr/bin/env bash
# Builds lumo_uninstall.exe and runs it under Wine in the build's prefix.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/build_and_run.sh lumo_uninstall Uninstall/lumo_uninstall.exe "$@"
rc=$?
echo "lumo_uninstall.exe exited with code $rc"
# Until the setup runtime and the tasks arrive, the program only loads its
# embedded task graph: 0 means it parsed.
if [ $rc = 0 ]; then echo "embedded task graph: parsed"; else echo "embedded task graph: failed to load"; fi
exit $rc
