#!/usr/bin/env python3
"""Checks that the tree's includes run one way, from the top layer down.

The layer order is read from tools/layers.txt: one layer a line, the lowest first, each line
the folders (or files) of that layer; a file belongs to the longest entry that is a prefix of
its path. A file may include files of its own layer and of the layers above it in the list
(lower layers), never of a layer below it (a higher one). A line may hold side-by-side groups
parted by '|': they share the layer's rank but may not include each other. A line
`allow FROM TO  # why` lets the files under FROM include the files under TO whatever the
layers say (a test that drives a stand-in above its own folder, say); FROM and TO are folders,
files or shell patterns ('*' also crosses '/'). Every folder of the
tree that holds source files must fall under an entry (build trees and hidden folders aside).

It also counts the circles of modules that include each other: a module is a header with its
sources (foo.h, foo.cpp, foo_win32.cpp), a circle a strongly connected set of two or more
modules in the include graph. Circles are listed and counted; an upward include fails the
check.

    tools/layers.py [--root DIR] [--table FILE] [--verbose]

Prints every folder with its layer and its files, each upward or crossing include as
FILE:LINE:, each folder left out of the table, each circle with its modules, then one summary
line; exits 1 when an include points up or across, or a folder is left out.
"""
import argparse
import fnmatch
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_EXT = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc', '.rc')


def read_table(path):
    """(entries, allows): entries are (entry, layer number, side group) lowest layer first,
    allows (from, to) pairs; blank lines and # comments are skipped."""
    entries, allows = [], []
    with open(path, encoding='utf-8') as f:
        for line in f:
            names = line.split('#', 1)[0].split()
            if not names:
                continue
            if names[0] == 'allow':
                if len(names) != 3:
                    raise ValueError(f'{path}: allow takes FROM and TO: {line.strip()}')
                allows.append((names[1].rstrip('/'), names[2].rstrip('/')))
                continue
            layer = entries[-1][1] + 1 if entries else 0
            side = 0
            for n in names:
                if n == '|':
                    side += 1
                else:
                    entries.append((n.rstrip('/'), layer, side))
    return entries, allows


def under(path, entry):
    return path == entry or path.startswith(entry + '/')


def entry_of(path, entries):
    """The longest entry that holds path, or None."""
    best = None
    for e in entries:
        if under(path, e[0]) and (best is None or len(e[0]) > len(best[0])):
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


SKIP_TOPS = ('build',)


def scan(root, entries):
    """Every source file of the tree with its include lines (path, line), and the folders that
    hold source files but fall under no entry."""
    files, unlisted = {}, set()
    for d, subdirs, names in os.walk(root):
        rel_d = os.path.relpath(d, root)
        subdirs[:] = sorted(s for s in subdirs if not s.startswith('.')
                            and not (rel_d == '.' and s.startswith(SKIP_TOPS)))
        for n in sorted(names):
            rel = os.path.normpath(os.path.join(rel_d, n))
            if not rel.endswith(SOURCE_EXT):
                continue
            if layer_of(rel, entries) is None:
                unlisted.add(os.path.dirname(rel) or '.')
                continue
            incs = []
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                for no, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if m:
                        incs.append((m.group(1), no))
            files[rel] = incs
    return files, sorted(unlisted)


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


def matches(path, pattern):
    """A table name holds path: a folder or file prefix, or a shell pattern ('*' crosses '/')."""
    return fnmatch.fnmatchcase(path, pattern) if '*' in pattern else under(path, pattern)


def allowed(src, target, allows):
    return any(matches(src, a) and matches(target, b) for a, b in allows)


def check(root, table, verbose=False, out=sys.stdout):
    entries, allows = read_table(table)
    files, unlisted = scan(root, entries)
    bad = []
    edges = {}
    for src in sorted(files):
        m_src = module_of(src)
        edges.setdefault(m_src, set())
        e_src = entry_of(src, entries)
        for inc, no in files[src]:
            target = resolve(inc, src, files)
            if target is None:
                continue
            m_dst = module_of(target)
            if m_dst != m_src:
                edges[m_src].add(m_dst)
            e_dst = entry_of(target, entries)
            if allowed(src, target, allows):
                continue
            if e_dst[1] > e_src[1]:
                bad.append(f'{src}:{no}: includes {target} ({e_src[0]} is below {e_dst[0]})')
            elif e_dst[1] == e_src[1] and e_dst[2] != e_src[2]:
                bad.append(f'{src}:{no}: includes {target} ({e_src[0]} and {e_dst[0]} stand side by side)')
    folders = {}
    for f in files:
        folders.setdefault(os.path.dirname(f), []).append(f)
    for folder in sorted(folders, key=lambda d: (layer_of(folders[d][0], entries), d)):
        e = entry_of(folders[folder][0], entries)
        print(f'folder {folder}: layer {e[1]} ({e[0]}), {len(folders[folder])} files', file=out)
    for line in bad:
        print(line, file=out)
    for folder in unlisted:
        print(f'{folder}: holds source files but is in no layer', file=out)
    found = circles(edges)
    for group in found:
        shown = group if verbose or len(group) <= 12 else group[:12] + [f'... {len(group) - 12} more']
        print(f'circle of {len(group)} modules: ' + ' '.join(shown), file=out)
    in_circles = sum(len(g) for g in found)
    print(f'layers: {len(files)} files in {len(folders)} folders, {len(bad)} upward includes, '
          f'{len(found)} circles ({in_circles} modules in them), {len(unlisted)} folders in no layer', file=out)
    return 0 if not bad and not unlisted else 1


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
