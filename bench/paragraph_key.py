#!/usr/bin/env python3
"""Paragraph key of a corpus page, made from the page's own typesetting source, never typed.

The corpus's tools/pages.py writes the troff source of the page (p09: the manual page it
prints). The source is cut into units the typesetter breaks on: filled paragraphs, centred
lines, lines of a no-fill listing, table rows (with their cells) and the tags of tagged
paragraphs. The page's ground-truth lines are then aligned word by word to the units, which
tells for every printed line whether it ends a unit (a paragraph end), whether it ends in a
word broken at the line end (and the whole word), whether it is a table row and at which
words its cells start, and whether it holds a tag with its text and where the text starts.

  paragraph_key.py CORPUS PAGE [--show]     JSON key on stdout (--show: the key as text)

Key: {"page", "lines": [{"text", "words", "end", "broken", "whole", "kind", "cells", "tag_at"}]}
with words the line's words (a broken word joined onto the line it starts on), kind one of
para, row, tag, listing; cells the word indices where cells after the first start; tag_at
the index of the first word of the text after the tag.
"""
import difflib
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile

# Inline requests that do not break a filled line; every other request does.
NO_BREAK = {'ps', 'vs', 'ft', 'nr', 'ds', 'ad', 'na', 'nh', 'hy', 'lg', 'll', 'po', 'pl', 'wh', 'coltop',
            'vrule', 'pc', 'TH', 'ie', 'el', 'if', 'ss', 'cs', 'tr', 'mk', 'ns', 'rs', 'ch', 'ev', 'hw', 'fam'}
MAN_FONTS = {'B', 'I', 'SM', 'SB', 'BR', 'IR', 'RB', 'RI', 'BI', 'IB'}
NAMED = {'ti': '~', 'ha': '^', 'em': '—', 'en': '–', 'lq': '"', 'rq': '"', 'aq': "'", 'dq': '"', 'oq': '‘',
         'cq': '’', 'co': '©', 'mi': '−', 'hy': '-', 'bu': '•', 'fi': 'fi', 'fl': 'fl', 'ff': 'ff', 'Fi': 'ffi',
         'Fl': 'ffl', 'Fo': '«', 'Fc': '»', 'rs': '\\', 'at': '@', 'sh': '#', 'dg': '†', 'de': '°', 'tm': '™',
         'rg': '®', 'sc': '§', 'ga': '`', 'aa': '´', 'ul': '_', 'bv': '|', 'ba': '|', 'or': '|', 'pl': '+',
         'eq': '=', 'mu': '×', 'sl': '/', 'lB': '[', 'rB': ']', 'lC': '{', 'rC': '}', 'la': '<', 'ra': '>',
         'Bq': '„', 'bq': '‚', 'fo': '‹', 'fc': '›'}


def unescape(s):
    """Printed text of a troff input line."""
    s = re.sub(r'\\f(\[[^]]*\]|\(..|.)', '', s)
    s = re.sub(r'\\s(\[[^]]*\]|[+-]?\d)', '', s)
    s = re.sub(r'\\\((..)', lambda m: NAMED.get(m.group(1), ''), s)
    s = re.sub(r'\\\[([^]]*)\]', lambda m: NAMED.get(m.group(1), ''), s)
    s = re.sub(r'\\[*n]\(..|\\[*n].', '', s)
    s = s.replace('\\e', '\\').replace('\\-', '-').replace('\\~', ' ').replace('\\ ', ' ').replace('\\0', ' ')
    s = re.sub(r'\\[&:|^%c)]', '', s)
    return s


def norm(w):
    """A word for matching: quotes, dashes and ligatures folded, case kept."""
    w = unicodedata_fold(w)
    return w.strip('.,;:!?()[]«»"\'')


def unicodedata_fold(w):
    for a, b in (('’', "'"), ('‘', "'"), ('´', "'"), ('−', '-'), ('–', '-'), ('—', '-'), ('‐', '-'), ('ﬁ', 'fi'),
                 ('ﬂ', 'fl'), ('ﬀ', 'ff'), ('ﬃ', 'ffi'), ('ﬄ', 'ffl'), ('“', '"'), ('”', '"'), ('„', '"')):
        w = w.replace(a, b)
    return w


def man_args(rest):
    """Arguments of a request line (quoted arguments kept whole)."""
    return [a[1:-1] if a.startswith('"') else a for a in re.findall(r'"[^"]*"|\S+', rest)]


class Units:
    def __init__(self):
        self.units = []   # {"kind", "words", "cells"}
        self.cur = None

    def brk(self):
        if self.cur and self.cur['words']:
            self.units.append(self.cur)
        self.cur = None

    def add(self, text, kind='para'):
        if self.cur is None:
            self.cur = {'kind': kind, 'words': [], 'cells': []}
        self.cur['words'] += text.split()

    def alone(self, text, kind, cells=None):
        self.brk()
        words = text.split()
        if words:
            self.units.append({'kind': kind, 'words': words, 'cells': cells or []})


def parse(src, man=False):
    u = Units()
    lines = src.split('\n')
    fill, centre, table, tab = True, 0, None, '\t'
    tp_tag = False
    i = 0
    while i < len(lines):
        ln = lines[i]
        i += 1
        if ln.startswith('.\\"') or ln.startswith("'\\\""):
            continue
        if table is not None:
            if ln.startswith('.TE'):
                table = None
                u.brk()
            elif table == 'format':
                m = re.search(r'tab\((.)\)', ln)
                if m:
                    tab = m.group(1)
                if ln.rstrip().endswith('.'):
                    table = 'data'
            elif ln.strip() in ('_', '=') or ln.startswith('.'):
                pass
            else:
                cells = [unescape(c) for c in ln.split(tab)]
                starts, words = [], []
                for c in cells:
                    if words:
                        starts.append(len(words))
                    words += c.split()
                u.alone(' '.join(words), 'row', starts)
            continue
        if ln[:1] in ('.', "'") and len(ln) > 1:
            m = re.match(r"[.'](\S+)\s*(.*)", ln)
            if not m:
                continue
            req, rest = m.group(1), m.group(2)
            if req == 'de':
                while i < len(lines) and not lines[i].startswith('..'):
                    i += 1
                i += 1
                continue
            if req == 'TS':
                u.brk()
                table, tab = 'format', '\t'
                continue
            if man and req in MAN_FONTS:
                args = man_args(unescape(rest))
                joined = ''.join(args) if len(req) == 2 and req not in ('SM', 'SB') else ' '.join(args)
                if tp_tag:
                    u.alone(joined, 'tag')
                    tp_tag = False
                elif fill:
                    u.add(joined)
                else:
                    u.alone(joined, 'listing')
                continue
            if req == 'ce':
                u.brk()
                centre = int(rest.split()[0]) if rest.split() and rest.split()[0].isdigit() else 1
                continue
            if req == 'nf':
                u.brk()
                fill = False
                continue
            if req == 'fi':
                fill = True
                continue
            if req in NO_BREAK:
                continue
            u.brk()
            if req == 'IP':
                args = man_args(rest)
                if args and args[0]:
                    u.alone(unescape(args[0]), 'tag')
            elif req == 'TP':
                tp_tag = True
            elif req in ('SH', 'SS') and rest.strip():
                u.alone(unescape(' '.join(man_args(rest))), 'para')
            continue
        text = unescape(ln)
        if not text.strip():
            u.brk()
            continue
        if tp_tag:
            u.alone(text, 'tag')
            tp_tag = False
        elif centre > 0:
            u.alone(text, 'para')
            centre -= 1
        elif not fill:
            u.alone(text, 'listing')
        else:
            u.add(text)
    u.brk()
    return u.units


def source_of(corpus, page):
    tmp = tempfile.mkdtemp(prefix='parakey-')
    out = subprocess.run([sys.executable, os.path.join(corpus, 'tools', 'pages.py'), 'troff', page, tmp],
                         capture_output=True, text=True, check=True).stdout
    desc = json.loads(out)
    tr = os.path.join(tmp, page + '.tr')
    if os.path.exists(tr):
        src, man = open(tr, encoding='utf-8').read(), False
    else:
        src, man = gzip.open(desc['manpage'], 'rt', encoding='utf-8').read(), True
    for f in os.listdir(tmp):
        os.remove(os.path.join(tmp, f))
    os.rmdir(tmp)
    return src, man


def make_key(corpus, page):
    src, man = source_of(corpus, page)
    units = parse(src, man)
    stoks = []   # (unit, index in unit)
    for k, un in enumerate(units):
        for j, _ in enumerate(un['words']):
            stoks.append((k, j))
    swords = [norm(units[k]['words'][j]) for k, j in stoks]
    vocab = set(swords)
    gt = [l.split() for l in open(os.path.join(corpus, page + '.txt'), encoding='utf-8').read().split('\n') if l.strip()]
    # Join words broken at line ends: "exam-" + "ple" is "example" (soft), "System-" +
    # "Anzeige" is "System-Anzeige" (hard).
    lines = []
    carry = None
    for n, words in enumerate(gt):
        words = list(words)
        if carry is not None:
            words = words[1:]
        line = {'text': ' '.join(gt[n]), 'words': words, 'broken': None, 'whole': None}
        carry = None
        if words and n + 1 < len(gt) and gt[n + 1]:
            w, v = words[-1], gt[n + 1][0]
            if len(w) > 1 and w.endswith('-') and w[-2].isalpha():
                if norm(w[:-1] + v) in vocab:
                    line['broken'], line['whole'] = 'soft', w[:-1] + v
                elif norm(w + v) in vocab:
                    line['broken'], line['whole'] = 'hard', w + v
            if line['broken']:
                words[-1] = line['whole']
                carry = True
        lines.append(line)
    gtoks = [(n, j) for n, l in enumerate(lines) for j in range(len(l['words']))]
    gwords = [norm(lines[n]['words'][j]) for n, j in gtoks]
    sm = difflib.SequenceMatcher(None, gwords, swords, autojunk=False)
    to_src = {}
    for a, b, size in sm.get_matching_blocks():
        for t in range(size):
            to_src[gtoks[a + t]] = stoks[b + t]
    for n, l in enumerate(lines):
        nw = len(l['words'])
        l['kind'], l['cells'], l['tag_at'] = 'para', [], None
        src_of = [to_src.get((n, j)) for j in range(nw)]
        known = [s for s in src_of if s]
        if known:
            kinds = [units[s[0]]['kind'] for s in known]
            if 'row' in kinds:
                l['kind'] = 'row'
            elif 'listing' in kinds:
                l['kind'] = 'listing'
        # The end: the last word ends its unit, or the next line's first word starts one.
        end = None
        if nw and src_of[-1]:
            k, j = src_of[-1]
            end = j == len(units[k]['words']) - 1
        elif n + 1 < len(lines) and lines[n + 1]['words'] and to_src.get((n + 1, 0)):
            end = to_src[(n + 1, 0)][1] == 0
        l['end'] = bool(end) if end is not None else True
        # Cells of a row and a tag with its text.
        if l['kind'] == 'row':
            first = next(s for s in src_of if s)
            row = units[first[0]]
            for c in row['cells']:
                at = next((j for j, s in enumerate(src_of) if s == (first[0], c)), None)
                if at is not None:
                    l['cells'].append(at)
        for j in range(1, nw):
            a, b = src_of[j - 1], src_of[j]
            if a and b and units[a[0]]['kind'] == 'tag' and b[0] == a[0] + 1 and b[1] == 0 \
                    and a[1] == len(units[a[0]]['words']) - 1:
                l['kind'], l['tag_at'] = 'tag', j
    matched = sum(1 for t in gtoks if t in to_src)
    return {'page': page, 'matched_words': matched, 'words': len(gtoks), 'lines': lines}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    key = make_key(sys.argv[1], sys.argv[2])
    if '--show' in sys.argv:
        print(f"{key['page']}: {key['matched_words']} of {key['words']} words found in the source")
        for l in key['lines']:
            mark = '¶' if l['end'] else ' '
            extra = ''
            if l['kind'] == 'row':
                extra = f"  row cells at {l['cells']}"
            elif l['kind'] == 'tag':
                extra = f"  tag, text at {l['tag_at']}"
            elif l['kind'] == 'listing':
                extra = '  listing'
            if l['broken']:
                extra += f"  broken ({l['broken']}): {l['whole']}"
            print(f"{mark} {l['text']}{extra}")
    else:
        json.dump(key, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main()
