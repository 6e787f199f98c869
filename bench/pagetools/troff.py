"""troff building blocks shared by the page sets' definitions (bench/heldout/pages.py,
bench/languages/pages.py), and the command line every pages.py offers through run():

  pages.py list                 one line per page: id
  pages.py print                the print table (how pages are degraded) as JSON
  pages.py troff ID OUTDIR      write OUTDIR/ID.tr (and any picture it needs), print a JSON
                                description of the page on stdout
"""
import sys, os, re, json

import mantext


def esc(s, fr=False, breakable=False):
    """Escape a piece of running text for troff (one input line). fr: keep French guillemets and
    the space before ; : ! ? with their word (unbreakable space, as the man page sources do).
    breakable: allow a line break (no hyphen) after [ / _ inside tokens longer than 24 letters."""
    s = s.replace('\\', '\\e')
    # ASCII tilde and circumflex: troff's plain ~ and ^ print the small accents; documents mean the
    # ASCII characters
    s = s.replace('~', '\\(ti').replace('^', '\\(ha')
    if fr:
        s = re.sub(r'« ', '«\\~', s)
        s = re.sub(r' (»|;|:|!|\?)', r'\\~\1', s)
    if breakable:
        s = ' '.join(re.sub(r'([\[/_])', r'\1\\:', w) if len(w) > 24 else w for w in s.split(' '))
    if s[:1] in ('.', "'"):
        s = '\\&' + s
    return s


def ms_head(ps, vs, ll, po, hm, fm, fam, pd='0.35v', pi='0', hyph=False, adjust='b'):
    return '\n'.join([
        f'.nr PS {ps}', f'.nr VS {vs}', f'.nr LL {ll}', f'.nr PO {po}', f'.nr HM {hm}', f'.nr FM {fm}',
        f'.nr PD {pd}', f'.nr PI {pi}', f'.ds FAM {fam}', '.ds CH', '.ds CF', '.ds LH', '.ds RH', '.ds LF', '.ds RF',
        '.nr HY 0' if not hyph else '.nr HY 6',
        '.LP', '.nh' if not hyph else '.hy 6', f'.ad {adjust}' if adjust != 'l' else '.na', ''])


def para(text, first=False, **kw):
    return ('.LP\n' if first else '.PP\n') + esc(text, **kw) + '\n'


def title(text, size, vs, center=True, **kw):
    """A bold title line (or lines) with its own leading."""
    return (f'.ps {size}\n.vs {vs}\n' + ('.ce 9\n' if center else '.na\n') + f'\\f[B]{esc(text, **kw)}\\f[]\n'
            + ('.ce 0\n' if center else '.br\n.ad b\n') + '.ps\n.vs\n')


def man_blocks(path):
    return mantext.blocks(path)


def section(blocks, start, stop=None, start_n=1):
    """Blocks from the start_n-th heading equal to start up to the heading stop (exclusive)."""
    out, on, seen = [], False, 0
    for b in blocks:
        if b[0] == 'h':
            if b[2] == start:
                seen += 1
                if seen == start_n:
                    on = True
                    out.append(b)
                    continue
            elif on and stop is not None and b[2] == stop:
                break
        if on:
            out.append(b)
    if not out:
        sys.exit(f'pages.py: section {start!r} not found')
    return out


def man_tagged(blocks, head_font='B', tag_indent='0.35i', skip_rows=True, head_size=None, **kw):
    """troff for man-page blocks: headings bold, tags (indent 7 followed by indent 11) as hanging
    tagged paragraphs, paragraphs as plain paragraphs."""
    out = []
    for i, (k, ind, t) in enumerate(blocks):
        nxt = blocks[i + 1] if i + 1 < len(blocks) else None
        if k == 'h':
            sz = f'\\s[{head_size}]' if head_size else ''
            szr = '\\s0' if head_size else ''
            out.append(f'.SH\n{sz}{esc(t, **kw)}{szr}\n.LP')
        elif k == 's':
            out.append(f'.LP\n\\f[{head_font}]{esc(t, **kw)}\\f[]')
        elif k == 'r' and skip_rows:
            out.append('.LP\n' + esc(' '.join(t.split()), **kw))
        elif ind == 7 and nxt is not None and nxt[1] > 7 and nxt[0] != 'h' and len(t) < 60:
            out.append(f'.LP\n\\f[B]{esc(t, **kw)}\\f[]')
        elif ind > 7:
            out.append(f'.IP "" {tag_indent}\n' + esc(' '.join(t.split()), **kw))
        else:
            out.append('.LP\n' + esc(' '.join(t.split()), **kw))
    return '\n'.join(out) + '\n'


# Untranslated paragraphs (a translation that lags the English page) are left out: a page shows
# one language. A block counts as English when it holds three or more of these words.
ENGLISH = {'the', 'of', 'and', 'which', 'with', 'are', 'be', 'this', 'that', 'is', 'can', 'from', 'will',
           'by', 'you', 'it', 'as', 'only', 'all'}


def translated(blocks):
    return [b for b in blocks if sum(w in ENGLISH for w in re.findall(r'[a-z]+', b[2])) < 3]


def name_of(bl):
    return [t for k, i, t in bl if k == 'p'][0]


def man_page(path, start, stop, n, head, tag_indent, title_size=None, head_size=None, **kw):
    """troff of a manual page's section(s): its NAME line as a bold title, then the first n translated
    blocks from the heading start up to the heading stop."""
    bl = man_blocks(path)
    sec = translated(section(bl, start, stop))[:n]
    src = head
    if title_size:
        src += title(name_of(bl), title_size, title_size * 1.2, **kw) + '.sp 0.5v\n'
    return src + man_tagged(sec, tag_indent=tag_indent, head_size=head_size, **kw)


COLTOP = r'''.de coltop
\X'corpus:coltop'
.sp -1
..
'''


def load_set(name):
    """The page definitions of another page set (bench/NAME/pages.py) as a module, for a set made
    from its pages."""
    import importlib.util
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', name, 'pages.py')
    found = importlib.util.spec_from_file_location(name + '_pages', path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def run(pages, print_table):
    """The command line of a set's pages.py (see above)."""
    if sys.argv[1] == 'list':
        for f in pages:
            print(f.__name__)
    elif sys.argv[1] == 'print':
        print(json.dumps(print_table))
    elif sys.argv[1] == 'troff':
        pid, outdir = sys.argv[2], sys.argv[3]
        d = dict((f.__name__, f) for f in pages)[pid]()
        if d.get('src') is not None:
            with open(os.path.join(outdir, pid + '.tr'), 'w', encoding='utf-8') as fh:
                fh.write(d['src'])
        d.pop('src', None)
        print(json.dumps(d, ensure_ascii=False))
