#!/usr/bin/env python3
"""Page definitions of the language pages: pages made like the held-out set's, from Debian manual
pages translated into other Latin-script languages, in faces that have their accented letters.
For every page the troff source (built from text that Debian ships), how groff is run, and where
its text comes from.

  pages.py list                 one line per page: id
  pages.py troff ID OUTDIR      write OUTDIR/ID.tr (and any picture it needs), print a JSON
                                description of the page on stdout
"""
import sys, os, re, json, gzip, subprocess

sys.dont_write_bytecode = True     # no __pycache__ in the corpus folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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


COLTOP = r'''.de coltop
\X'corpus:coltop'
.sp -1
..
'''

# ---------------------------------------------------------------------------------------------

# Untranslated paragraphs (a translation that lags the English page) are left out: a page shows
# one language. A block counts as English when it holds three or more of these words.
ENGLISH = {'the', 'of', 'and', 'which', 'with', 'are', 'be', 'this', 'that', 'is', 'can', 'from', 'will',
           'by', 'you', 'it', 'as', 'only', 'all'}


def translated(blocks):
    return [b for b in blocks if sum(w in ENGLISH for w in re.findall(r'[a-z]+', b[2])) < 3]


def name_of(bl):
    return [t for k, i, t in bl if k == 'p'][0]


def man_page(path, start, stop, n, head, tag_indent, title_size=None, **kw):
    """troff of a manual page's section(s): its NAME line as a bold title, then the first n translated
    blocks from the heading start up to the heading stop."""
    bl = man_blocks(path)
    sec = translated(section(bl, start, stop))[:n]
    src = head
    if title_size:
        src += title(name_of(bl), title_size, title_size * 1.2, **kw) + '.sp 0.5v\n'
    return src + man_tagged(sec, tag_indent=tag_indent, **kw)


def l01():
    path = '/usr/share/man/es/man8/apt-cache.8.gz'
    src = man_page(path, 'DESCRIPCIÓN', 'OPCIONES', 40, ms_head(11, 13.5, '6.3i', '1i', '0.9i', '0.9i', 'LS', pd='0.4v'),
                   '0.4i', title_size=14)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='spa',
                face='Liberation Serif 11 pt, title bold 14 pt, commands bold',
                layout='one column, justified, tagged paragraphs',
                source=path + ' (Spanish translation of apt-cache(8))', licence='GPL-2+ (apt, see /usr/share/doc/apt/copyright)')


def l02():
    path = '/usr/share/man/it/man5/sources.list.5.gz'
    src = ms_head(10, 12, '6.7i', '0.8i', '0.8i', '0.8i', 'OS', pd='0.3v', adjust='l')
    src += COLTOP + title(name_of(man_blocks(path)), 14, 17) + '.sp 1v\n.MC 3.15i 0.4i\n.coltop\n'
    src += man_tagged(translated(section(man_blocks(path), 'DESCRIZIONE', 'ESEMPI'))[:60], tag_indent='0.25i',
                      breakable=True)
    return dict(src=src, macros='ms', paper='a4', columns=dict(split='4.13i'), lang='ita',
                face='Open Sans 10 pt, title bold 14 pt', layout='title, then two ragged-right columns, tagged paragraphs',
                source=path + ' (Italian translation of sources.list(5))', licence='GPL-2+ (apt, see /usr/share/doc/apt/copyright)')


def l03():
    path = '/usr/share/man/pt/man1/dpkg-deb.1.gz'
    src = man_page(path, 'DESCRIÇÃO', 'OPÇÕES', 40, ms_head(11, 13.5, '6.3i', '1i', '0.9i', '0.9i', 'FS', pd='0.4v',
                                                                 pi='0.25i'), '0.4i', title_size=13)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='por',
                face='FreeSerif 11 pt, title bold 13 pt, commands bold',
                layout='one column, justified, tagged command list',
                source=path + ' (Portuguese translation of dpkg-deb(1))', licence='GPL-2+ (dpkg, see /usr/share/doc/dpkg/copyright)')


def l04():
    path = '/usr/share/man/pl/man5/apt_preferences.5.gz'
    src = ms_head(9, 11, '7i', '0.65i', '0.7i', '0.7i', 'DS', pd='0.35v')
    src += COLTOP + title(name_of(man_blocks(path)), 12, 14.5) + '.sp 1v\n.MC 3.3i 0.4i\n.coltop\n'
    src += man_tagged(translated(section(man_blocks(path), 'OPIS', 'PRZYKŁADY'))[:70], tag_indent='0.3i',
                      breakable=True)
    return dict(src=src, macros='ms', paper='a4', columns=dict(split='4.13i'), lang='pol',
                face='DejaVu Serif 9 pt, title bold 12 pt', layout='title, then two justified columns, tagged paragraphs',
                source=path + ' (Polish translation of apt_preferences(5))', licence='GPL-2+ (apt, see /usr/share/doc/apt/copyright)')


def l05():
    a, b = '/usr/share/man/cs/man5/shadow.5.gz', '/usr/share/man/cs/man8/groupadd.8.gz'
    head = ms_head(11, 14, '6.2i', '1.05i', '0.9i', '0.9i', 'LN', pd='0.45v')
    src = man_page(a, 'POPIS', 'SOUBORY', 30, head, '0.4i', title_size=13)
    src += '.sp 1v\n' + man_page(b, 'POPIS', 'VIZ TAKÉ', 30, '', '0.4i', title_size=13)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='ces',
                face='Liberation Sans 11 pt, titles bold 13 pt', layout='one column, justified, two manual pages, tagged paragraphs',
                source=f'{a} and {b} (Czech translations of shadow(5) and groupadd(8))',
                licence='BSD-3-Clause (shadow, see /usr/share/doc/passwd/copyright)')


def l06():
    path = '/usr/share/man/hu/man1/passwd.1.gz'
    src = man_page(path, 'LEÍRÁS', 'FÁJLOK', 40, ms_head(12, 14.5, '6.2i', '1.05i', '0.9i', '0.9i', 'CS', pd='0.4v'),
                   '0.4i', title_size=14)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='hun',
                face='Charis SIL 12 pt, title bold 14 pt, subheads bold', layout='one column, justified, subheaded paragraphs',
                source=path + ' (Hungarian translation of passwd(1))', licence='BSD-3-Clause (shadow, see /usr/share/doc/passwd/copyright)')


def l07():
    path = '/usr/share/man/tr/man8/useradd.8.gz'
    src = man_page(path, 'AÇIKLAMA', 'NOTLAR', 40, ms_head(10, 12.5, '6.4i', '0.95i', '0.9i', '0.9i', 'FN', pd='0.4v'),
                   '0.5i', title_size=12)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='tur',
                face='FreeSans 10 pt, title bold 12 pt, options bold', layout='one column, justified, tagged option list',
                source=path + ' (Turkish translation of useradd(8))', licence='BSD-3-Clause (shadow, see /usr/share/doc/passwd/copyright)')


def l08():
    path = '/usr/share/man/sv/man1/dpkg.1.gz'
    src = man_page(path, 'INFORMATION OM PAKET', 'FLAGGOR', 45, ms_head(10.5, 13, '6.3i', '1i', '0.9i', '0.9i', 'CA',
                                                                          pd='0.4v', adjust='l'), '0.4i', title_size=13)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='swe',
                face='Caladea 10.5 pt, title bold 13 pt, actions bold', layout='one column, ragged right, tagged paragraphs',
                source=path + ' (Swedish translation of dpkg(1))', licence='GPL-2+ (dpkg, see /usr/share/doc/dpkg/copyright)')


PAGES = [l01, l02, l03, l04, l05, l06, l07, l08]

if __name__ == '__main__':
    if sys.argv[1] == 'list':
        for f in PAGES:
            print(f.__name__)
    elif sys.argv[1] == 'troff':
        pid, outdir = sys.argv[2], sys.argv[3]
        d = dict((f.__name__, f) for f in PAGES)[pid]()
        if d.get('src') is not None:
            with open(os.path.join(outdir, pid + '.tr'), 'w', encoding='utf-8') as fh:
                fh.write(d['src'])
        d.pop('src', None)
        print(json.dumps(d, ensure_ascii=False))
