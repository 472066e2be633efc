#!/usr/bin/env bash
# Builds uninstall_bench and runs it under Wine in the build's prefix.
# Arguments go to the benchmark (--files=1000,10000, --runs=5, --json).
exec bash "$(dirname "$0")/build_and_run.sh" uninstall_bench bench/uninstall_bench.exe "$@"
