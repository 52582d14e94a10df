#!/usr/bin/env bash
# Fails, naming them, where C or C++ files of src/, tests/ or bench/ are not as clang-format writes them
# with the root's .clang-format; `clang-format -i FILE` formats one.
#   formatted.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
if ! command -v clang-format >/dev/null; then
  echo "FAIL: clang-format is not installed (scripts/test installs it)"
  exit 1
fi
mapfile -d '' files < <(find src tests bench -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
unformatted=()
for f in "${files[@]}"; do
  clang-format --style=file --dry-run --Werror -- "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "FAIL: not formatted by the root's .clang-format (clang-format -i FILE formats one):"
  printf '    %s\n' "${unformatted[@]}"
  exit 1
fi
echo "PASS: ${#files[@]} files formatted"
