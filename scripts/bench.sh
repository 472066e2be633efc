#!/usr/bin/env bash
# Builds loop_bench and runs it under Wine in the build's prefix. Arguments
# go to the benchmark (--count=N, --samples=N, --json).
exec bash "$(dirname "$0")/build_and_run.sh" loop_bench bench/loop_bench.exe "$@"
