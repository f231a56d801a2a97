# Shared by the install tests (sourced): a scratch folder removed on exit, and an install of the
# build into it. The test's CMake rules set KORVANE_CMAKE, KORVANE_BUILD_DIR, KORVANE_BUNDLE_DIR,
# KORVANE_SOURCE_DIR and KORVANE_VST_DIR.
set -eu
cmake=$KORVANE_CMAKE
build=$KORVANE_BUILD_DIR
vst_dir=$KORVANE_VST_DIR
bundle=$KORVANE_BUNDLE_DIR
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvane-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# ctest counts status 77 as skipped.
skip() {
    echo "SKIP: $*"
    exit 77
}

[ -f "$bundle/Korvane.so" ] || fail "$bundle/Korvane.so was not built"

# install_bundle ROOT: installs the build with a temporary prefix, under DESTDIR=ROOT so that no
# destination can reach outside it; prints the bundle folder it made.
install_bundle() {
    prefix=$scratch/prefix
    DESTDIR=$1 "$cmake" --install "$build" --prefix "$prefix" >&2
    case $vst_dir in
    /*) echo "$1$vst_dir/Korvane" ;;
    *) echo "$1$prefix/$vst_dir/Korvane" ;;
    esac
}

# tree_of DIR: every path below DIR, relative to it, in one order.
tree_of() {
    (cd "$1" && find . | LC_ALL=C sort)
}

# expect_only ROOT FOLDER...: ROOT holds the build's bundle in each FOLDER (file for file, byte for
# byte) and nothing else but the folders leading to them.
expect_only() {
    root=$1
    shift
    echo "installed under $root:"
    tree_of "$root"
    expected=$scratch/expected.txt
    : >"$expected"
    for folder in "$@"; do
        diff -r "$bundle" "$folder" || fail "$folder is not the bundle $bundle"
        rel=${folder#"$root"}
        tree_of "$bundle" | sed "s|^\.|.$rel|" >>"$expected"
        while [ "$rel" != / ]; do
            rel=$(dirname "$rel")
            [ "$rel" = / ] && echo . || echo ".$rel"
        done >>"$expected"
    done
    LC_ALL=C sort -u -o "$expected" "$expected"
    tree_of "$root" | diff "$expected" - || fail "the install holds more or less than the bundle (< missing, > extra)"
}
