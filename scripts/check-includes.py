#!/usr/bin/python3
"""Fails when a file under src/ includes a header from a folder above its own.

The folders form one order, each using only those before it:
    platform < displays < model < engine < ui < features < app
where the features (gallery, editor, onboarding, settings) sit side by side
and do not include one another. Shared pieces move down, never sideways.
"""
import pathlib
import re
import sys

ORDER = ["platform", "displays", "model", "engine", "ui",
         ("gallery", "editor", "onboarding", "settings"), "app"]
RANK = {}
for rank, entry in enumerate(ORDER):
    for folder in entry if isinstance(entry, tuple) else (entry,):
        RANK[folder] = rank

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in RANK:
            faults.append(f"src/{path.relative_to(src)}: folder '{folder}' has no place in the order")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == folder:
                continue
            target = match.group(1)
            if target not in RANK:
                continue
            if RANK[target] >= RANK[folder]:
                faults.append(f"src/{path.relative_to(src)}:{number}: {folder} may not include {line.strip()}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print("include order: platform < displays < model < engine < ui < "
              "gallery|editor|onboarding|settings < app", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
