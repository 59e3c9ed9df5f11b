#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the generated sample database.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pendrel_install_packages
pendrel_build
sample="$PENDREL_BUILD_DIR/sample/sample.mdf"
cli="$PENDREL_BUILD_DIR/pendrel-cli"
echo "== pendrel-cli info $sample"
"$cli" info "$sample"
