#!/bin/sh
# The README's install commands, run as written from a source folder whose build/ is a fresh
# configure holding the built bundle, with HOME and DESTDIR in the scratch folder.
. "$(dirname "$0")/common.sh"
readme=$KORVANE_SOURCE_DIR/README.md
src=$scratch/src
home=$scratch/home
root=$scratch/root
mkdir -p "$src" "$home"
# The source linked entry by entry, without its build folders: build/ here must be a new one.
for entry in "$KORVANE_SOURCE_DIR"/*; do
    case ${entry##*/} in build | build-*) continue ;; esac
    [ -e "$entry/CMakeCache.txt" ] || ln -s "$entry" "$src/"
done
"$cmake" -S "$src" -B "$src/build" >/dev/null
cp -R "$bundle" "$src/build/"

# The code lines of the install section that install.
commands=$scratch/commands.sh
sed -n '/^## Install/,/^## /{/^    .*cmake --install/s/^    //p}' "$readme" >"$commands"
[ "$(wc -l <"$commands")" -eq 2 ] || fail "expected a system and a user install command in $readme, found:
$(cat "$commands")"
PATH=$(dirname "$cmake"):$PATH
export PATH
while IFS= read -r command; do
    echo "\$ $command"
    # The commands run as they are; sudo only runs them, as root would.
    (cd "$src" && HOME=$home DESTDIR=$root sh -euc 'sudo() { "$@"; }; eval "$1"' sh "$command") ||
        fail "the README's command failed: $command"
done <"$commands"
expect_only "$root" "$root/usr/local/lib/vst/Korvane" "$root$home/.vst/Korvane"
echo "PASS: the README installs the bundle into /usr/local/lib/vst/Korvane and ~/.vst/Korvane"
