#!/usr/bin/env bash
# run.sh program.exe [args...]: runs a Windows program of the build in the
# test prefix and passes on its exit code. The output goes through a file, so
# no Wine service started meanwhile keeps a pipe of the caller open.
set -u
if [ -z "${WINEPREFIX:-}" ]; then
  # The prefix of the build tree the program belongs to.
  build=${LUMO_BUILD_DIR:-$(cd "$(dirname "$1")" && pwd)}
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do
    build=$(dirname "$build")
  done
  export WINEPREFIX="$build/wineprefix"
fi
. "$(dirname "$0")/env.sh"
out=$(mktemp "${TMPDIR:-/tmp}/lumo-wine.XXXXXX")
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
