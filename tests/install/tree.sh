#!/bin/sh
# cmake --install puts the bundle folder, and nothing else, into <prefix>/<KORVANE_VST_DIR>/.
. "$(dirname "$0")/common.sh"
root=$scratch/root
folder=$(install_bundle "$root")
expect_only "$root" "$folder"
echo "PASS: the install is exactly the bundle $folder"
