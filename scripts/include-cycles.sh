#!/usr/bin/env bash
# Finds include loops between the project's source files. A source file and its header
# (reader/loop.cpp and reader/loop.h) count as one file, "reader/loop": it includes what
# either of the two includes. The script builds the graph of those files from every
# #include "..." of the tree's .h and .cpp files and prints each strongly connected
# component of more than one file, that is each set of files that include one another
# round a loop. It prints "no include loop" and ends with 0 when there is none, and ends
# with 1 when there is one.
#
#   scripts/include-cycles.sh [folder]      (default: the tree this script is in)
#
# Build folders (build*/) and dot folders are not looked at. Plain bash and python3.
set -euo pipefail

ROOT=${1:-"$(dirname "${BASH_SOURCE[0]}")/.."}
exec python3 - "$ROOT" <<'EOF'
import os
import re
import sys

root = os.path.realpath(sys.argv[1])
# Where a quoted include is looked for, after the including file's own folder: the tree's
# root (the programs and the libraries) and tests/ (the test helpers).
search = [root, os.path.join(root, "tests")]
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

sources = []
for folder, dirs, files in os.walk(root):
    dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")))
    for name in sorted(files):
        if name.endswith((".h", ".cpp")):
            sources.append(os.path.join(folder, name))


def unit(path):
    """The file a path belongs to: its path from the root without the extension."""
    return os.path.splitext(os.path.relpath(path, root))[0]


def resolve(including, name):
    for base in [os.path.dirname(including)] + search:
        candidate = os.path.realpath(os.path.join(base, name))
        if os.path.isfile(candidate) and candidate.startswith(root + os.sep):
            return candidate
    return None  # a system or third-party header


graph = {}
for path in sources:
    edges = graph.setdefault(unit(path), set())
    with open(path, encoding="utf-8", errors="replace") as text:
        for line in text:
            match = include.match(line)
            if not match:
                continue
            target = resolve(path, match.group(1))
            if target and unit(target) != unit(path):
                edges.add(unit(target))
for edges in list(graph.values()):
    for target in edges:
        graph.setdefault(target, set())

# Tarjan's strongly connected components, without recursion.
index = {}
low = {}
on_stack = set()
stack = []
components = []
counter = 0
for start in sorted(graph):
    if start in index:
        continue
    work = [(start, iter(sorted(graph[start])))]
    index[start] = low[start] = counter
    counter += 1
    stack.append(start)
    on_stack.add(start)
    while work:
        node, children = work[-1]
        advanced = False
        for child in children:
            if child not in index:
                index[child] = low[child] = counter
                counter += 1
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(graph[child]))))
                advanced = True
                break
            if child in on_stack:
                low[node] = min(low[node], index[child])
        if advanced:
            continue
        work.pop()
        if work:
            parent = work[-1][0]
            low[parent] = min(low[parent], low[node])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                components.append(sorted(component))

if not components:
    print("no include loop (%d files)" % len(graph))
    sys.exit(0)
for component in sorted(components):
    members = set(component)
    print("include loop of %d files: %s" % (len(component), " ".join(component)))
    for member in component:
        inside = sorted(graph[member] & members)
        print("  %s -> %s" % (member, " ".join(inside)))
sys.exit(1)
EOF
