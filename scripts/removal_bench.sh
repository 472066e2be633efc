#!/usr/bin/env bash
# Builds removal_bench and runs it under Wine in the build's prefix.
# Arguments go to the benchmark (--files=1000,10000, --runs=5, --reference,
# --json).
exec bash "$(dirname "$0")/build_and_run.sh" removal_bench bench/removal_bench.exe "$@"
