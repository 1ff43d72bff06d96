#!/usr/bin/env bash
# Runs the render tool's everyday commands as the README's "Playing" part writes them:
# every line of its shell blocks that starts with build/bin/, from a scratch folder that
# sees the build's programs as build/bin and the source's files as they are named there,
# so that the commands work exactly as written and their files land in the scratch
# folder. Fails at the first command that fails, naming it.
#
#   tools/checks/check-readme-commands.sh [SOURCE_DIR] [BIN_DIR]
#
# Defaults: this checkout and its build/bin.
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
bin_dir=$(cd "${2:-$source_dir/build/bin}" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build"
ln -s "$bin_dir" "$scratch/build/bin"
for entry in tests resources; do
  ln -s "$source_dir/$entry" "$scratch/$entry"
done

# The commands: lines starting with build/bin/ inside ```sh blocks of "## Playing".
mapfile -t commands < <(awk '
  /^## / { inPart = ($0 == "## Playing") }
  inPart && /^```sh/ { inBlock = 1; next }
  inPart && /^```/ { inBlock = 0; next }
  inPart && inBlock && /^build\/bin\// { print }
' "$source_dir/README.md")

if ((${#commands[@]} == 0)); then
  echo "check-readme-commands: no commands found in the README's \"Playing\" part" >&2
  exit 1
fi
cd "$scratch"
for command in "${commands[@]}"; do
  if ! bash -c "$command" >/dev/null 2>"$scratch/stderr"; then
    echo "check-readme-commands: failed: $command" >&2
    cat "$scratch/stderr" >&2
    exit 1
  fi
done
echo "check-readme-commands: ${#commands[@]} commands ran as written"
