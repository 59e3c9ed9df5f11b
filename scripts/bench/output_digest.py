#!/usr/bin/env python3
"""Prints one line per file of an export folder: the file's name and the SHA-256 of its
bytes, with the per-run names of the large-value "_Bulk" files replaced by their order of
first mention and the folder's own path (named by the BULK INSERT statements) replaced
by EXPORT_DIR, so two exports of the same file compare equal line by line.

usage: output_digest.py EXPORT_DIR
"""
import hashlib
import pathlib
import re
import sys

# A fresh GUID name followed by _Bulk, in UTF-16LE as the data scripts hold it.
BULK_NAME = re.compile(r"[0-9A-F]{1,8}-[0-9A-F]{1,4}-[0-9A-F]{1,4}-[0-9A-F]{1,4}-[0-9A-F]{1,12}_Bulk")


def main(folder: pathlib.Path) -> None:
    order: dict[str, str] = {}

    def rename(match: re.Match) -> str:
        return order.setdefault(match.group(0), f"BULK{len(order):08d}")

    if not folder.is_dir():
        print("no export folder")
        return
    bulk_files = {}
    for path in sorted(folder.iterdir()):
        if path.name.endswith("_Bulk"):
            bulk_files[path.name] = hashlib.sha256(path.read_bytes()).hexdigest()
            continue
        data = path.read_bytes()
        if path.suffix == ".sql":
            text = data.decode("utf-16-le").replace(str(folder.resolve()), "EXPORT_DIR")
            text = BULK_NAME.sub(rename, text)
            data = text.encode("utf-16-le")
        print(path.name, hashlib.sha256(data).hexdigest())
    for name, alias in order.items():
        print(alias, bulk_files.pop(name, "missing"))
    for name in sorted(bulk_files):
        print("unreferenced", bulk_files[name])


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]))
