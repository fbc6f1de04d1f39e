#!/usr/bin/env bash
# Builds the release twice from the working tree, in two scratch directories of different paths
# and depths, one after the other, the second under another time zone, locale and umask, and
# compares the stripped GTK program, the Windows program and both packages byte for byte.
# On a difference it names the file and, where diffoscope is installed, shows where; the
# builds are then kept for a closer look.
set -euo pipefail
cd "$(dirname "$0")/../.."
scratch=$(mktemp -d "${TMPDIR:-/tmp}/machparam-reproducible-XXXXXX")
first=$scratch/first
second=$scratch/second/one/level/deeper

MACHPARAM_RELEASE_WORKTREE=1 MACHPARAM_RELEASE_TREE="$first/tree" \
  scripts/release "$first/out" >/dev/null
(
  umask 002
  TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 MACHPARAM_RELEASE_WORKTREE=1 \
    MACHPARAM_RELEASE_TREE="$second/tree" scripts/release "$second/out" >/dev/null
)

# What a user gets: the Linux program as the package strips it, the Windows one as it is built.
for build in "$first" "$second"; do
  strip -o "$build/out/machparam" "$build/tree/build/linux/machparam"
  cp "$build/tree/build/windows/machparam.exe" "$build/out/"
done

status=0
for path in "$first"/out/*; do
  name=$(basename "$path")
  if cmp -s "$path" "$second/out/$name"; then
    echo "same: $name"
  else
    echo "differs: $name"
    status=1
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$path" "$second/out/$name" | head -n 200 || true
    fi
  fi
done
if [ $status -eq 0 ]; then
  rm -rf "$scratch"
else
  echo "both builds are kept in $scratch"
fi
exit $status
