#!/usr/bin/env python3
"""Checks the links of Markdown pages: doc_links.py [ROOT] [PAGE_OR_FOLDER ...]

Every inline link and picture ([text](target), ![alt](target)) and every reference definition
([name]: target) outside code must resolve: a relative target names a file or folder of the
tree (never one outside ROOT), and a #anchor names a heading or an explicit <a id>/<a name> of
the page it points into. Web and mail addresses are not fetched. Without PAGE arguments it
checks README.md and every page under docs/. Prints one line a broken link and exits 1 when
there is one.
"""
import os
import re
import sys

FENCE = re.compile(r'^\s*(```|~~~)')
INLINE_CODE = re.compile(r'(`+).*?\1')
# [text](target) or ![alt](target); the target may carry a "title"
INLINE_LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)')
REFERENCE = re.compile(r'^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$')
HEADING = re.compile(r'^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$')
EXPLICIT_ANCHOR = re.compile(r'<a\s+(?:id|name)\s*=\s*"([^"]+)"', re.IGNORECASE)
EXTERNAL = re.compile(r'^[a-zA-Z][a-zA-Z0-9+.-]*:')


def prose_lines(text):
    """The lines of a page outside fenced code blocks, with their numbers, inline code blanked."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, INLINE_CODE.sub('', line)


def slug(heading):
    """The anchor a heading gets: lower case, markup and punctuation gone, blanks as hyphens."""
    text = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', heading)  # a link's text only
    text = re.sub(r'[`*_]|<[^>]+>', '', text).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path):
    """Every anchor of a Markdown page: its headings' (a repeated one numbered -1, -2 ...) and
    its explicit ones."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    found, seen = set(), {}
    for _, line in prose_lines(text):
        m = HEADING.match(line)
        if m:
            base = slug(m.group(2))
            n = seen.get(base, 0)
            seen[base] = n + 1
            found.add(base if n == 0 else '%s-%d' % (base, n))
    found.update(EXPLICIT_ANCHOR.findall(text))
    return found


def targets(text):
    """(line number, target) of every link of a page."""
    for number, line in prose_lines(text):
        m = REFERENCE.match(line)
        if m:
            yield number, m.group(1)
            continue
        for m in INLINE_LINK.finditer(line):
            yield number, m.group(1)


def check_page(root, page):
    """The faults of one page's links, as 'page:line: message' lines."""
    faults = []
    with open(page, encoding='utf-8') as f:
        text = f.read()
    shown = os.path.relpath(page, root)
    for number, target in targets(text):
        if not target or EXTERNAL.match(target):
            continue
        path, _, anchor = target.partition('#')
        into = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        where = '%s:%d: %s' % (shown, number, target)
        if os.path.relpath(into, root).startswith(os.pardir):
            faults.append(where + ': leaves the tree')
        elif not os.path.exists(into):
            faults.append(where + ': no such file')
        elif anchor and into.endswith('.md') and anchor not in anchors(into):
            faults.append(where + ': no heading or anchor "%s" there' % anchor)
    return faults


def pages(root, names):
    for name in names:
        full = os.path.join(root, name)
        if os.path.isdir(full):
            for folder, _, files in sorted(os.walk(full)):
                for f in sorted(files):
                    if f.endswith('.md'):
                        yield os.path.join(folder, f)
        else:
            yield full


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), os.pardir))
    names = argv[2:] or ['README.md', 'docs']
    faults, count = [], 0
    for page in pages(root, names):
        if not os.path.isfile(page):
            faults.append('%s: no such page' % os.path.relpath(page, root))
            continue
        count += 1
        faults += check_page(root, page)
    for fault in faults:
        print(fault)
    print('doc_links: %d page(s), %d broken link(s)' % (count, len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
