#!/usr/bin/env python3
"""Page definitions of the held-out corpus: pages made like the shared corpus's, from other
Debian texts, in other faces, sizes, layouts and degradations. For every page the troff source
(built from text that Debian ships), how groff is run, and where its text comes from.

  pages.py list                 one line per page: id
  pages.py troff ID OUTDIR      write OUTDIR/ID.tr (and any picture it needs), print a JSON
                                description of the page on stdout
"""
import sys, os, re, json, gzip, subprocess

sys.dont_write_bytecode = True     # no __pycache__ in the corpus folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mantext

LIC = '/usr/share/common-licenses'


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


def lic_blocks(name, items=None):
    """Blocks (separated by blank lines) of a licence file, whitespace-folded. items: a regular
    expression for lines that start a new block inside a block (list items)."""
    txt = open(os.path.join(LIC, name), encoding='utf-8').read()
    out = []
    for b in re.split(r'\n\s*\n', txt):
        if not b.strip():
            continue
        cur = []
        for ln in b.split('\n'):
            if items and re.match(items, ln) and cur:
                out.append(' '.join(' '.join(cur).split())); cur = []
            cur.append(ln)
        out.append(' '.join(' '.join(cur).split()))
    return out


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


VRULE = r'''.de vrule
.\" a marker for the ground truth (columns start here), then a vertical rule at \\$1 from the
.\" left edge of the first column, from this line down to the bottom margin
.nr vr*h (\\n[.t]u-0.5v)
\X'corpus:coltop'\Z'\v'-0.8v'\h'\\$1'\D'l 0 \\n[vr*h]u''
.sp -1
..
'''

COLTOP = r'''.de coltop
\X'corpus:coltop'
.sp -1
..
'''

# ---------------------------------------------------------------------------------------------

def lic_page(blocks, heading_re):
    """troff for licence blocks after the title: headings (matching heading_re) bold, numbered
    paragraphs and plain paragraphs."""
    out = ''
    for x in blocks:
        if re.match(heading_re, x):
            out += f'.LP\n\\f[B]{esc(x)}\\f[]\n'
        else:
            out += para(x)
    return out


def h01():
    b = lic_blocks('LGPL-2.1')
    t1, t2 = 'GNU LESSER GENERAL PUBLIC LICENSE', 'Version 2.1, February 1999'
    assert b[0] == f'{t1} {t2}', b[0]
    src = ms_head(10, 12.5, '6.2i', '1.05i', '0.9i', '0.9i', 'A', pd='0.45v', pi='0.25i', hyph=True)
    src += f'.ce 2\n\\f[B]\\s[14]{t1}\\s0\\f[]\n.sp 0.3v\n{t2}\n.sp 1v\n'
    src += para(b[1], first=True) + para(b[2])
    src += f'.sp 0.5v\n.ce\n\\f[B]\\s[12]{b[3]}\\s0\\f[]\n.sp 0.3v\n'
    src += lic_page(b[4:30], r'^(TERMS AND CONDITIONS|GNU LESSER)')
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='eng',
                face='Avant Garde Gothic (URW Gothic) 10 pt, bold title 14 pt',
                layout='one column, justified, hyphenated, indented paragraphs, centred title',
                source=f'{LIC}/LGPL-2.1', licence='LGPL-2.1 licence text (may be copied verbatim)')


def h02():
    b = lic_blocks('GPL-2')
    t1, t2 = 'GNU GENERAL PUBLIC LICENSE', 'Version 2, June 1991'
    assert b[0] == f'{t1} {t2}', b[0]
    src = ms_head(9, 11, '7i', '0.75i', '0.7i', '0.7i', 'FS', pd='0.4v')
    src += COLTOP
    src += f'.ce 2\n\\f[B]\\s[13]{t1}\\s0\\f[]\n.sp 0.2v\n{t2}\n.sp 1v\n'
    src += '.MC 3.3i 0.4i\n.coltop\n'
    src += para(b[1], first=True, breakable=True)
    src += f'.LP\n\\f[B]{b[2]}\\f[]\n'
    for x in b[3:40]:
        if x in ('TERMS AND CONDITIONS FOR COPYING, DISTRIBUTION AND MODIFICATION', 'NO WARRANTY'):
            src += f'.LP\n\\f[B]{esc(x)}\\f[]\n'
        else:
            src += para(x, first=True, breakable=True)
    return dict(src=src, macros='ms', paper='letter', columns=dict(split='4.25i'), lang='eng',
                face='FreeSerif 9 pt, title bold 13 pt',
                layout='title across the page, then two justified columns without a rule',
                source=f'{LIC}/GPL-2', licence='GPL-2 licence text (may be copied verbatim)')


def h03():
    path = '/usr/share/man/de/man8/apt-cache.8.gz'
    bl = man_blocks(path)
    sec = section(bl, 'BESCHREIBUNG')
    name = [t for k, i, t in bl if k == 'p'][0]
    assert name.startswith('apt-cache - '), name
    src = ms_head(12, 14.5, '6.2i', '1.05i', '0.9i', '0.9i', 'P', pd='0.4v')
    src += title(name, 14, 17, center=False) + '.sp 0.5v\n'
    src += man_tagged(sec[:40], tag_indent='0.45i')
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='deu',
                face='Palatino (URW P052) 12 pt, title bold 14 pt, terms bold',
                layout='one column, justified, tagged paragraphs',
                source=path + ' (German translation of apt-cache(8))', licence='GPL-2+ (apt, see /usr/share/doc/apt/copyright)')


def h04():
    path = '/usr/share/man/fr/man5/deb-control.5.gz'
    bl = man_blocks(path)
    sec = section(bl, 'DESCRIPTION', 'EXEMPLE')
    name = [t for k, i, t in bl if k == 'p'][0]
    src = ms_head(9, 11, '6.5i', '0.9i', '0.8i', '0.8i', 'N', pd='0.35v')
    src += title(name, 12, 14.5, fr=True) + '.sp 0.5v\n'
    src += man_tagged(sec[:70], tag_indent='0.35i', fr=True, breakable=True)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='fra',
                face='New Century Schoolbook (URW C059) 9 pt, title bold 12 pt, field names bold',
                layout='one column, justified, tagged paragraphs',
                source=path + ' (French translation of deb-control(5))', licence='GPL-2+ (dpkg, see /usr/share/doc/dpkg/copyright)')


def h05():
    path = '/usr/share/man/de/man1/dpkg-query.1.gz'
    z = subprocess.run(['zcat', path], capture_output=True, check=True).stdout
    out = subprocess.run(['groff', '-man', '-t', '-k', '-Tutf8', '-P-cbou', '-rLL=70n'], input=z, capture_output=True,
                         check=True, env={'LANG': 'C.UTF-8', 'PATH': '/usr/bin:/bin'}).stdout.decode('utf-8')
    out = ''.join(mantext.NORM.get(c, c) for c in out)
    lines = out.split('\n')
    while lines and not lines[0].strip():
        lines.pop(0)
    body = '\n'.join(esc(l.rstrip()) if l.strip() else '' for l in lines[:58])
    src = ('.pl 11.69i\n.po 0.9i\n.ll 6.8i\n.ft LMR\n.ps 10\n.vs 12.5\n.lg 0\n.nf\n.sp |0.8i\n' + body + '\n')
    return dict(src=src, macros='', paper='a4', columns=None, lang='deu',
                face='Liberation Mono 10 pt', layout='terminal print-out of a manual page (70 columns)',
                source=path + ' (German translation of dpkg-query(1), formatted by groff -Tutf8 at 70 columns)',
                licence='GPL-2+ (dpkg, see /usr/share/doc/dpkg/copyright)')


def h06():
    path = '/usr/share/man/fr/man8/apt-cache.8.gz'
    bl = man_blocks(path)
    name = [t for k, i, t in bl if k == 'p'][0]
    sec = section(bl, 'DESCRIPTION')
    src = ms_head(11, 13, '6.6i', '0.83i', '0.85i', '0.8i', 'HN', pd='0.3v', adjust='l')
    src += COLTOP + title(name, 14, 17, fr=True) + '.sp 1v\n.MC 3.1i 0.4i\n.coltop\n'
    src += man_tagged(sec[:60], tag_indent='0.25i', fr=True, breakable=True)
    return dict(src=src, macros='ms', paper='a4', columns=dict(split='4.13i'), lang='fra',
                face='Helvetica Narrow (URW Nimbus Sans Narrow) 11 pt, title bold 14 pt',
                layout='title, then two ragged-right columns, tagged paragraphs',
                source=path + ' (French translation of apt-cache(8))', licence='GPL-2+ (apt, see /usr/share/doc/apt/copyright)')


def h07():
    b = lic_blocks('MPL-1.1')
    assert b[0] == 'MOZILLA PUBLIC LICENSE Version 1.1', b[0]
    src = ms_head(13, 16, '6.3i', '1i', '0.9i', '0.9i', 'BM', pd='0.4v', adjust='l')
    src += '.ce 2\n\\f[B]\\s[16]MOZILLA PUBLIC LICENSE\\s0\\f[]\n.sp 0.2v\nVersion 1.1\n.sp 1v\n'
    for x in b[2:30]:
        m = re.match(r'^(\d+(?:\.\d+)*\.) (.*)$', x)
        if re.match(r'^\d+\. [A-Z][\w ,-]+\.$', x):
            src += f'.SH\n{esc(x)}\n'
        elif m:
            src += f'.IP {m.group(1)} 0.7i\n{esc(m.group(2))}\n'
        else:
            src += f'.IP "" 0.7i\n{esc(x)}\n'
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='eng',
                face='Bookman (URW Bookman) 13 pt, headings bold, title 16 pt',
                layout='one column, ragged right, hanging numbered paragraphs', source=f'{LIC}/MPL-1.1',
                licence='MPL-1.1 licence text (may be copied verbatim)')


def h08():
    path = '/usr/share/man/de/man5/apt_preferences.5.gz'
    bl = man_blocks(path)
    sec = section(bl, 'BESCHREIBUNG')
    src = ms_head(12, 14.5, '6.3i', '1i', '0.9i', '0.9i', 'FN', pd='0.4v')
    src += man_tagged(sec[:40], tag_indent='0.4i', head_size=13)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='deu',
                face='FreeSans 12 pt, headings bold 13 pt', layout='one column, justified, tagged paragraphs',
                source=path + ' (German translation of apt_preferences(5))', licence='GPL-2+ (apt, see /usr/share/doc/apt/copyright)')


def h09():
    path = '/usr/share/man/fr/man1/dpkg-deb.1.gz'
    bl = man_blocks(path)
    sec = section(bl, 'DESCRIPTION', 'OPTIONS')
    name = [t for k, i, t in bl if k == 'p'][0]
    src = ms_head(10, 12.5, '6.4i', '0.95i', '0.9i', '0.9i', 'CS', pd='0.4v', pi='0.2i')
    src += title(name, 13, 16, fr=True) + '.sp 0.5v\n'
    src += man_tagged(sec[:50], tag_indent='0.35i', fr=True, breakable=True)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='fra',
                face='Charis SIL 10 pt, title bold 13 pt, commands bold',
                layout='one column, justified, tagged command list',
                source=path + ' (French translation of dpkg-deb(1))', licence='GPL-2+ (dpkg, see /usr/share/doc/dpkg/copyright)')


PAGES = [h01, h02, h03, h04, h05, h06, h07, h08, h09]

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
