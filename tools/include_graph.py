#!/usr/bin/python3
"""Prints the include graph of Source/ and Standalone/ by folder and checks its layering.

Each line "a -> b  n" counts the includes from files in folder a of files in folder b. The
folders are layered as README.md's Layout describes, from the bottom up:

    common, platform, dsp/common, dsp, kit, tuner, presets, processor, presetbar, pages, editor,
    Standalone

A folder may include only the folders below it, and some include fewer: the widget kit only
common/ and platform/, the preset library no interface code, the standalone program never the
editor. The one include allowed to point up is the processor's of its editor: a plug-in's
processor creates its editor. Every other include is listed with the file that makes it.

    tools/include_graph.py [project root]

Exits 1 when an include breaks the layering or a folder has no place in it.
"""
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+["<]([^">]+)[">]', re.MULTILINE)
CODE_FOLDERS = ("Source", "Standalone")

LAYERS = ("common", "platform", "dsp/common", "dsp", "kit", "tuner", "presets", "processor",
          "presetbar", "pages", "editor", "Standalone")
# Narrower than "anything below": the folders these may not include though they lie below.
EXCLUDED = {
    "kit": {"dsp/common", "dsp"},          # the widget kit knows no signal code
    "presets": {"kit", "tuner"},           # the preset library holds no interface code
    "Standalone": {"editor"},              # the standalone program hosts the editor, never names it
}
ALLOWED_UPWARD = {("processor", "editor")}


def folder_of(path, root):
    rel = os.path.relpath(os.path.dirname(path), root).replace(os.sep, "/")
    return rel[len("Source/"):] if rel.startswith("Source/") else rel


def layer_of(folder):
    # A folder belongs to the deepest layer it lies in: dsp/common/x is dsp/common, Standalone/x Standalone.
    for layer in sorted(LAYERS, key=len, reverse=True):
        if folder == layer or folder.startswith(layer + "/"):
            return layer
    return None


def resolve(name, including_file, root):
    # The order the compiler searches: the including file's folder, then the include directories.
    for base in (os.path.dirname(including_file), os.path.join(root, "Source"), root):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def code_files(root):
    for top in CODE_FOLDERS:
        for here, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    yield os.path.join(here, name)


def read_graph(root):
    counts = defaultdict(int)
    witnesses = defaultdict(list)
    for path in code_files(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            target = resolve(name, path, root)
            if target is None:
                continue  # library and generated headers such as BinaryData.h
            a, b = folder_of(path, root), folder_of(target, root)
            if a != b:
                counts[(a, b)] += 1
                witnesses[(a, b)].append(f"{os.path.relpath(path, root)} -> {name}")
    return counts, witnesses


def breaks_layering(a, b):
    """Why an include from folder a of folder b breaks the layering, or None when it keeps it."""
    upper, lower = layer_of(a), layer_of(b)
    if upper is None or lower is None:
        return None  # reported once per folder
    if upper == lower or (upper, lower) in ALLOWED_UPWARD:
        return None
    if LAYERS.index(lower) > LAYERS.index(upper):
        return f"{upper} may not include {lower}, which lies above it"
    if lower in EXCLUDED.get(upper, ()):
        return f"{upper} may not include {lower}"
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    counts, witnesses = read_graph(root)

    print("includes between folders:")
    for (a, b), n in sorted(counts.items()):
        allowed = "  (allowed upward)" if (layer_of(a), layer_of(b)) in ALLOWED_UPWARD else ""
        print(f"  {a:20} -> {b:20} {n:3}{allowed}")

    failed = False
    folders = {f for pair in counts for f in pair} | {folder_of(p, root) for p in code_files(root)}
    for folder in sorted(folders):
        if layer_of(folder) is None:
            print(f"folder {folder} has no place in the layering")
            failed = True
    for (a, b), lines in sorted(witnesses.items()):
        reason = breaks_layering(a, b)
        if reason is not None:
            print(f"layering broken: {reason}")
            for line in lines:
                print(f"    {line}")
            failed = True

    if not failed:
        print("layering kept")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
