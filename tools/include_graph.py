#!/usr/bin/python3
"""Prints the include graph of Source/ and Standalone/ by folder.

Each line "a -> b  n" counts the includes from files in folder a of files in folder b. Then
every cycle between folders is listed with the includes that close it, so the include that
turns a layer back on itself is easy to find. The one include allowed to point up is the
processor's of its editor: a plug-in's processor creates its editor.

    tools/include_graph.py [project root]

Exits 1 when a cycle is found.
"""
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
CODE_FOLDERS = ("Source", "Standalone")
ALLOWED_UPWARD = {("processor", "editor")}


def folder_of(path, root):
    rel = os.path.relpath(os.path.dirname(path), root)
    return rel[len("Source/"):] if rel.startswith("Source/") else rel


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
                continue  # generated headers such as BinaryData.h
            a, b = folder_of(path, root), folder_of(target, root)
            if a != b:
                counts[(a, b)] += 1
                witnesses[(a, b)].append(f"{os.path.relpath(path, root)} -> {name}")
    return counts, witnesses


def strongly_connected(nodes, edges):
    # Tarjan's algorithm; the graph is a few dozen folders, so recursion depth is no concern.
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    counts, witnesses = read_graph(root)
    edges = defaultdict(set)
    nodes = set()
    for a, b in counts:
        nodes.update((a, b))
        if (a, b) not in ALLOWED_UPWARD:
            edges[a].add(b)

    print("includes between folders:")
    for (a, b), n in sorted(counts.items()):
        allowed = "  (allowed upward)" if (a, b) in ALLOWED_UPWARD else ""
        print(f"  {a:20} -> {b:20} {n:3}{allowed}")

    cycles = strongly_connected(nodes, edges)
    if not cycles:
        print("no cycle")
        return 0
    for component in cycles:
        print("cycle: " + " <-> ".join(component))
        members = set(component)
        for (a, b), lines in sorted(witnesses.items()):
            if a in members and b in members and (a, b) not in ALLOWED_UPWARD:
                for line in lines:
                    print(f"    {line}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
