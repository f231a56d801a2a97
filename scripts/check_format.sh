#!/bin/sh
# Checks that C++ files are as clang-format (Debian's, see scripts/deps.sh)
# leaves them under the repository's .clang-format. Names every file that is
# not and exits 1; 0 when all are formatted.
#
#   scripts/check_format.sh [FILE...]
#
# Without FILE: every .h and .cpp file git tracks (or, outside a git
# checkout, every one below the repository). CLANG_FORMAT chooses the
# formatter (default clang-format). Mend a file with: clang-format -i FILE
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null 2>&1; then
    echo "check_format: $formatter not found (Debian package clang-format)" >&2
    exit 2
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if [ "$#" -gt 0 ]; then
    for f in "$@"; do printf '%s\n' "$f"; done >"$list"
elif git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z -- '*.h' '*.cpp' | (cd "$root" && xargs -0 -r realpath --) >"$list"
else
    find "$root" -path "$root/build*" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print >"$list"
fi

status=0
count=0
while IFS= read -r f; do
    [ -f "$f" ] || continue
    count=$((count + 1))
    # The style file is looked up from the file's folder; files outside the
    # repository (tests hand in such) take the repository's.
    if ! "$formatter" --style="file:$root/.clang-format" --dry-run --Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f"
        status=1
    fi
done <"$list"

if [ "$status" -ne 0 ]; then
    echo "check_format: run clang-format -i on the files above"
else
    echo "check_format: $count files formatted"
fi
exit "$status"
