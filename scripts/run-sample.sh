#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the generated sample database:
# what the file is, the objects it holds, and the rows of its tables.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pendrel_install_packages
pendrel_build
sample="$PENDREL_BUILD_DIR/sample/sample.mdf"
cli="$PENDREL_BUILD_DIR/pendrel-cli"
run() {
    echo
    echo "== pendrel-cli $*"
    "$cli" "$@"
}
run info "$sample"
run list "$sample"
for table in dbo.Customers dbo.Orders dbo.Documents; do
    run show "$sample" "$table"
done
