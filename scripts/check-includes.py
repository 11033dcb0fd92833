#!/usr/bin/python3
"""Fails when a file under src/ includes a header from a folder above its own.

The folders form one order, each using only those before it:
    platform < displays < model < engine < ui < features < app
where the features (gallery, editor, onboarding, settings) sit side by side
and do not include one another. Shared pieces move down, never sideways.

The subfolders of src/platform form an order of their own, kept the same way:
    formats < system < images | network < screens < x11 | compositors < desktop < session
A file directly in src/platform is shared by every kind and includes none of them.
"""
import pathlib
import re
import sys

ORDER = ["platform", "displays", "model", "engine", "ui",
         ("gallery", "editor", "onboarding", "settings"), "app"]
PLATFORM_ORDER = ["formats", "system", ("images", "network"), "screens", ("x11", "compositors"), "desktop", "session"]


def ranks(order):
    rank_of = {}
    for rank, entry in enumerate(order):
        for folder in entry if isinstance(entry, tuple) else (entry,):
            rank_of[folder] = rank
    return rank_of


def describe(order):
    return " < ".join("|".join(e) if isinstance(e, tuple) else e for e in order)


RANK = ranks(ORDER)
PLATFORM_RANK = ranks(PLATFORM_ORDER)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    platform_faults = False
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        parts = path.relative_to(src).parts
        folder = parts[0]
        name = f"src/{path.relative_to(src)}"
        if folder not in RANK:
            faults.append(f"{name}: folder '{folder}' has no place in the order")
            continue
        # The kind of a platform file: its subfolder, or None directly in src/platform.
        kind = parts[1] if folder == "platform" and len(parts) > 2 else None
        if kind is not None and kind not in PLATFORM_RANK:
            faults.append(f"{name}: platform folder '{kind}' has no place in the platform order")
            platform_faults = True
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue
            target, *rest = match.group(1).split("/")
            if target not in RANK:
                continue
            if target != folder:
                if RANK[target] >= RANK[folder]:
                    faults.append(f"{name}:{number}: {folder} may not include {line.strip()}")
                continue
            if folder != "platform" or len(rest) < 2:
                continue  # the same folder, or a header directly in src/platform
            target_kind = rest[0]
            if kind is None:
                faults.append(f"{name}:{number}: src/platform itself may not include {line.strip()}")
                platform_faults = True
            elif target_kind not in PLATFORM_RANK:
                faults.append(f"{name}:{number}: platform folder '{target_kind}' has no place in the platform order")
                platform_faults = True
            elif target_kind != kind and PLATFORM_RANK[target_kind] >= PLATFORM_RANK[kind]:
                faults.append(f"{name}:{number}: platform/{kind} may not include {line.strip()}")
                platform_faults = True
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"include order: {describe(ORDER)}", file=sys.stderr)
        if platform_faults:
            print(f"platform include order: {describe(PLATFORM_ORDER)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
