#!/usr/bin/env python3
"""Checks that the engine's includes run one way, from the top layer down.

The layer order is read from tools/layers.txt: one layer a line, the lowest first, each line
the folders (or files) of that layer; a file belongs to the longest entry that is a prefix of
its path. A file may include files of its own layer and of the layers above it in the list
(lower layers), never of a layer below it (a higher one). Files outside every entry are not
checked.

It also counts the circles of modules that include each other: a module is a header with its
sources (foo.h, foo.cpp, foo_win32.cpp), a circle a strongly connected set of two or more
modules in the include graph. Circles are listed and counted; an upward include fails the
check.

    tools/layers.py [--root DIR] [--table FILE] [--verbose]

Prints each upward include as FILE:LINE: and each circle with its modules, then one summary
line; exits 1 when an include points up.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_EXT = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')


def read_table(path):
    """(entry, layer number) pairs, lowest layer first; blank lines and # comments are skipped."""
    entries = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            names = line.split('#', 1)[0].split()
            if names:
                layer = entries[-1][1] + 1 if entries else 0
                entries.extend((n.rstrip('/'), layer) for n in names)
    return entries


def entry_of(path, entries):
    """The longest entry that holds path, or None."""
    best = None
    for e in entries:
        if (path == e[0] or path.startswith(e[0] + '/')) and (best is None or len(e[0]) > len(best[0])):
            best = e
    return best


def layer_of(path, entries):
    """The layer number of path, or None."""
    e = entry_of(path, entries)
    return None if e is None else e[1]


def module_of(path):
    """foo.h, foo.cpp and foo_win32.cpp are one module: foo."""
    stem = os.path.splitext(path)[0]
    return stem[:-len('_win32')] if stem.endswith('_win32') else stem


def scan(root, entries):
    """Every source file under the table's entries with its include lines (path, line)."""
    files = {}
    tops = sorted({e[0].split('/')[0] for e in entries})
    for top in tops:
        base = os.path.join(root, top)
        if os.path.isfile(base):
            candidates = [top]
        else:
            candidates = []
            for d, subdirs, names in os.walk(base):
                subdirs[:] = sorted(s for s in subdirs if not s.startswith('.'))
                for n in sorted(names):
                    candidates.append(os.path.relpath(os.path.join(d, n), root))
        for rel in candidates:
            if not rel.endswith(SOURCE_EXT) or layer_of(rel, entries) is None:
                continue
            incs = []
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                for no, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if m:
                        incs.append((m.group(1), no))
            files[rel] = incs
    return files


def resolve(inc, src, files):
    """The tree path an include names: from the root first, then beside the includer."""
    if inc in files:
        return inc
    beside = os.path.normpath(os.path.join(os.path.dirname(src), inc))
    return beside if beside in files else None


def circles(edges):
    """Strongly connected sets of two or more nodes (Tarjan, iterative)."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    group.append(n)
                    if n == node:
                        break
                if len(group) > 1:
                    out.append(sorted(group))
    return sorted(out, key=lambda g: (-len(g), g))


def check(root, table, verbose=False, out=sys.stdout):
    entries = read_table(table)
    files = scan(root, entries)
    upward = []
    edges = {}
    for src in sorted(files):
        m_src = module_of(src)
        edges.setdefault(m_src, set())
        lay_src = layer_of(src, entries)
        for inc, no in files[src]:
            target = resolve(inc, src, files)
            if target is None:
                continue
            m_dst = module_of(target)
            if m_dst != m_src:
                edges[m_src].add(m_dst)
            lay_dst = layer_of(target, entries)
            if lay_dst > lay_src:
                upward.append((src, no, target, entry_of(src, entries)[0], entry_of(target, entries)[0]))
    for src, no, target, a, b in upward:
        print(f'{src}:{no}: includes {target} ({a} is below {b})', file=out)
    found = circles(edges)
    for group in found:
        shown = group if verbose or len(group) <= 12 else group[:12] + [f'... {len(group) - 12} more']
        print(f'circle of {len(group)} modules: ' + ' '.join(shown), file=out)
    in_circles = sum(len(g) for g in found)
    print(f'layers: {len(files)} files, {len(upward)} upward includes, {len(found)} circles '
          f'({in_circles} modules in them)', file=out)
    return 0 if not upward else 1


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--root', default=os.path.dirname(here))
    ap.add_argument('--table', default=None, help='layer table (default: ROOT/tools/layers.txt)')
    ap.add_argument('--verbose', action='store_true', help='list every module of a circle')
    a = ap.parse_args()
    table = a.table or os.path.join(a.root, 'tools', 'layers.txt')
    return check(a.root, table, a.verbose)


if __name__ == '__main__':
    sys.exit(main())
