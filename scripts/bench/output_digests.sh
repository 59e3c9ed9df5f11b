#!/usr/bin/env bash
# Digests of everything the command line produces for data files: the export folder
# (normalised by output_digest.py) and every table's rows (show --all), in both scan
# modes. Two digest folders made by two builds must be identical.
# usage: output_digests.sh PENDREL_CLI DIGEST_DIR FILE...
set -euo pipefail
cli=$1 out=$2
shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/pendrel-digest.XXXXXX")
trap 'rm -rf "$work"' EXIT
for file in "$@"; do
    name=$(basename "$file")
    for scan in standard advanced; do
        rm -rf "$work/export"
        mkdir "$work/export"
        "$cli" export "$file" --scan "$scan" --out "$work/export" > "$work/export.log" 2>&1 || true
        python3 "$here/output_digest.py" "$work/export" > "$out/$name.$scan.export"
        # The report names the folder; keep only its counts.
        grep -v "$work" "$work/export.log" >> "$out/$name.$scan.export" || true
        "$cli" list "$file" --scan "$scan" > "$out/$name.$scan.list" 2>&1 || true
        : > "$out/$name.$scan.show"
        # Table names are the lines of the Tables category ("    dbo.Name  (N rows)").
        sed -n 's/^    \([^ ].*\)  ([0-9]* rows)$/\1/p' "$out/$name.$scan.list" | while IFS= read -r table; do
            # A name show refuses (one that also names a column, say) digests its message.
            { echo "== $table"; "$cli" show "$file" "$table" --all --scan "$scan" --format tsv 2>&1 | sha256sum; } \
                >> "$out/$name.$scan.show" || true
        done
    done
done
