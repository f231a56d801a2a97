# Debian packages the build and the tests need; sourced by run.sh, test.sh
# and the CI scripts.
BUILD_PACKAGES="cmake g++ make pkg-config libgtest-dev libbenchmark-dev libtinyxml2-dev libsndfile1-dev libfftw3-dev libcairo2-dev libpng-dev libx11-dev libfontconfig-dev libfreetype-dev libxtst-dev fonts-roboto-unhinted"
TEST_PACKAGES="dpf-plugins-vst ardour clang-14 libclang-rt-14-dev locales xvfb xauth clang-format openbox x11-utils xdotool libxcomposite1"

as_root() {
    if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

need_packages() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    as_root apt-get update -qq
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

# A decimal-comma locale, so the tests can show that files read and write
# the same numbers whatever the process locale.
ensure_test_locale() {
    locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
    as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: no de_DE.UTF-8 locale; the locale test will skip"
}

# Runs the calling script again under its own virtual X display (Debian's
# xvfb), unless it already has one of ours, so the checks that open the
# plug-in's window run everywhere, CI included. Call as:
# rerun_with_display "$0" "$@"
rerun_with_display() {
    [ -n "${KORVANE_XVFB:-}" ] && return 0
    KORVANE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
}
