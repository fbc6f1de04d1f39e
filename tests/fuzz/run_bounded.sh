#!/bin/sh
# Runs one fuzz target from a scratch copy of its seeds, so that the inputs it adds stay out
# of the source tree. Usage: run_bounded.sh TARGET SEED_DIR ARTIFACT_PREFIX [LIBFUZZER_FLAG...]
set -eu
target=$1
seeds=$2
artifacts=$3
shift 3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/machparam-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$seeds"/* "$scratch"/
"$target" -print_final_stats=1 -artifact_prefix="$artifacts" "$@" "$scratch"
