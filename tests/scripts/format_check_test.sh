#!/bin/sh
# The format check that test.sh runs: it passes a formatted file, names an
# unformatted one and fails, and judges a file by the repository's style
# wherever the file lies. Skips (77) without clang-format.
set -u
root=$1
check="$root/scripts/check_format.sh"
command -v "${CLANG_FORMAT:-clang-format}" >/dev/null 2>&1 || { echo "no clang-format: skipped"; exit 77; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

printf 'int twice(int x) {\n    return 2 * x;\n}\n' >"$dir/formatted.cpp"
# Two-space indent and a detached brace: LLVM's own indent would also fail.
printf 'int twice(int x)\n{\n  return 2*x;\n}\n' >"$dir/unformatted.cpp"
# A data table the formatter is told to leave alone.
printf '// clang-format off\nconst int kTable[] = {1,2,\n  3,  4};\n// clang-format on\n' >"$dir/fenced.cpp"

# expect CASE STATUS FILE...: the check's exit status and, on failure, the
# file named in its output.
expect() {
    name=$1
    want=$2
    shift 2
    out=$("$check" "$@" 2>&1)
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL $name: exit status $got, expected $want"
        echo "$out"
        fail=1
    elif [ "$want" -ne 0 ] && ! echo "$out" | grep -q "not formatted: $dir/unformatted.cpp"; then
        echo "FAIL $name: the unformatted file is not named"
        echo "$out"
        fail=1
    else
        echo "ok   $name"
    fi
}

expect formatted 0 "$dir/formatted.cpp"
expect fencedTable 0 "$dir/fenced.cpp"
expect unformatted 1 "$dir/unformatted.cpp"
expect oneBadAmongGood 1 "$dir/formatted.cpp" "$dir/unformatted.cpp" "$dir/fenced.cpp"
exit $fail
