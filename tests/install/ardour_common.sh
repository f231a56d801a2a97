# shellcheck shell=sh
# Shared by the Ardour tests (sourced after common.sh): installs the bundle into a temporary
# prefix and prepares Ardour's headless Lua interpreter with the "None (Dummy)" backend, a private
# HOME and LXVST_PATH on the installed folder. Ardour lists only plug-ins its scanner has cached,
# so as its GUI does: a first start records the new file, ardour-vst-scanner caches it.
[ -z "${KORVANE_SANITIZED:-}" ] || skip "a sanitized plug-in cannot load into Ardour's process"
lua=""
for version in 8 7; do
    if command -v "ardour$version-lua" >/dev/null && [ -x "/usr/lib/ardour$version/ardour-vst-scanner" ]; then
        lua=ardour$version-lua
        break
    fi
done
[ -n "$lua" ] || skip "Ardour (ardour7-lua and its VST scanner) is not installed"
library=/usr/lib/ardour$version

folder=$(install_bundle "$scratch/root")
plugin=$folder/Korvane.so
# Ardour trusts its scanner's cache only when the plug-in is older than it, to the second: a
# plug-in linked in the second the cache is written would not be listed.
touch -d "@$(($(date +%s) - 60))" "$plugin"
home=$scratch/home
config=$home/.config/ardour$version
mkdir -p "$config"
# Release builds of Ardour hide the dummy backend unless the user's configuration shows it.
cat >"$config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

# run LOG COMMAND...: COMMAND in the private environment, its output kept in LOG and shown.
run() {
    log=$scratch/$1
    shift
    rc=0
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
        LXVST_PATH="$(dirname "$folder")" timeout 60 "$@" >"$log" 2>&1 </dev/null || rc=$?
    cat "$log"
    return "$rc"
}
script=$(dirname "$0")/ardour_session.lua

echo "=== first start"
run first.log "$lua" "$script" first "$plugin" || fail "$lua ended with status $?"
grep -q "type=\"LXVST\" path=\"$plugin\"" "$config/plugin_metadata/scan_log" ||
    fail "Ardour did not find $plugin on LXVST_PATH"

echo "=== ardour-vst-scanner -f $plugin"
run scan.log env LD_LIBRARY_PATH="$library" "$library/ardour-vst-scanner" -f "$plugin" ||
    fail "the scanner ended with status $?"
