# Debian packages the build and the tests need; sourced by run.sh and test.sh.
BUILD_PACKAGES="cmake g++ make pkg-config libgtest-dev libbenchmark-dev libtinyxml2-dev libsndfile1-dev libfftw3-dev"
TEST_PACKAGES="dpf-plugins-vst ardour"

need_packages() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing
}
