#!/usr/bin/env bash
# Draws the include graph of the product code (no tests, benchmarks or tools) as docs/include-graph.svg: one box
# per folder, the widget-free folders (vexilo_core) at the bottom, the widgets/ folders (vexilo_ui) above them,
# an arrow for each folder that includes another one's headers. It also prints the include loops between files
# (strongly connected components): the size of the largest shows whether one loop runs through the tree.
#   scripts/include-graph.sh [output.svg]       (installs graphviz when dot is missing; needs root for that)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/docs/include-graph.svg}"
if ! command -v dot >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq graphviz >/dev/null
fi
dotfile="${out%.svg}.dot"
python3 - "$here" "$dotfile" <<'EOF'
import os, re, sys
from collections import defaultdict
root, dotfile = sys.argv[1], sys.argv[2]
folders = ['platform', 'shell', 'account', 'patients', 'photos/library', 'photos/sorting', 'slideshow', 'qrcode',
           'resources']
files = []
for folder in folders:
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if name.endswith(('.h', '.cpp')):
                files.append(os.path.relpath(os.path.join(dirpath, name), root))
files.append('main.cpp')
known = set(files)
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
edges = defaultdict(set)
for f in files:
    text = open(os.path.join(root, f), encoding='utf-8', errors='replace').read()
    for target in include.findall(text):
        if target not in known:
            local = os.path.join(os.path.dirname(f), target)
            target = local if local in known else None
        if target and target != f:
            edges[f].add(target)

def folder_of(path):
    return os.path.dirname(path) or '(main)'

# Include loops between files: Tarjan's strongly connected components.
index, low, stack, on, sccs, counter = {}, {}, [], set(), [], [0]
sys.setrecursionlimit(10000)
def visit(v):
    index[v] = low[v] = counter[0]; counter[0] += 1
    stack.append(v); on.add(v)
    for w in edges[v]:
        if w not in index:
            visit(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v:
                break
        if len(comp) > 1:
            sccs.append(sorted(comp))
for f in files:
    if f not in index:
        visit(f)
sccs.sort(key=len, reverse=True)
print('files: %d, includes between them: %d' % (len(files), sum(len(v) for v in edges.values())))
print('include loops between files: %d; largest: %d files' % (len(sccs), len(sccs[0]) if sccs else 0))
for comp in sccs:
    print('  loop of %d: %s' % (len(comp), ', '.join(comp)))

# Folder graph.
weights = defaultdict(int)
for f, targets in edges.items():
    for t in targets:
        a, b = folder_of(f), folder_of(t)
        if a != b:
            weights[(a, b)] += 1
nodes = sorted({folder_of(f) for f in files})
core = [n for n in nodes if not n.endswith('/widgets') and n != '(main)']
ui = [n for n in nodes if n.endswith('/widgets') or n == '(main)']
with open(dotfile, 'w') as out:
    out.write('digraph includes {\n  rankdir=TB; node [shape=box, fontname="sans"]; edge [color="#777777"];\n')
    out.write('  subgraph cluster_core { label="vexilo_core (no widgets)"; style=filled; color="#e8f0e8";\n')
    for n in core:
        out.write('    "%s";\n' % n)
    out.write('  }\n  subgraph cluster_ui { label="vexilo_ui and the program"; style=filled; color="#e8e8f4";\n')
    for n in ui:
        out.write('    "%s";\n' % n)
    out.write('  }\n')
    for (a, b), w in sorted(weights.items()):
        # Arrows point from the includer up or down to what it includes; the core sits at the bottom.
        up = (a in core) and (b in ui)
        out.write('  "%s" -> "%s" [label="%d"%s];\n' % (a, b, w, ', color=red, penwidth=2' if up else ''))
    out.write('}\n')
up = [(a, b) for (a, b) in weights if a in core and b in ui]
print('core folders including widget folders: %d' % len(up))
EOF
dot -Tsvg "$dotfile" -o "$out"
echo "written: $out"
