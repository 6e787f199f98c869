#!/usr/bin/env python3
"""Page definitions of the held-out corpus: pages made like the shared corpus's, from other
Debian texts, in other faces, sizes, layouts and degradations. For every page the troff source
(built from text that Debian ships), how groff is run, and where its text comes from.

  pages.py list | print | troff ID OUTDIR   (see ../pagetools/troff.py)
"""
import sys, os, re, json, gzip, subprocess

sys.dont_write_bytecode = True     # no __pycache__ in the corpus folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'pagetools'))
import mantext
from troff import esc, ms_head, para, title, man_blocks, section, man_tagged, COLTOP, run

LIC = '/usr/share/common-licenses'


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


VRULE = r'''.de vrule
.\" a marker for the ground truth (columns start here), then a vertical rule at \\$1 from the
.\" left edge of the first column, from this line down to the bottom margin
.nr vr*h (\\n[.t]u-0.5v)
\X'corpus:coltop'\Z'\v'-0.8v'\h'\\$1'\D'l 0 \\n[vr*h]u''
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

# How each page is printed. skew in degrees (positive = clockwise), blur = Gaussian sigma in
# pixels, thr = threshold in percent of white (higher = more black = thicker strokes),
# noise = ImageMagick Gaussian noise attenuation, specks = number of dirt specks; pages not
# listed are clean.
PRINT = {
    'h07': dict(skew=-1.6, blur=0.9, thr=40, noise=0.0, specks=250, seed=7,
                note='skew -1.6 deg, 250 specks, strokes thinned (blur 0.9 px, threshold 40 %)'),
    'h08': dict(skew=0.4, blur=1.2, thr=60, noise=0.25, specks=60, seed=8,
                note='skew 0.4 deg, grey noise, 60 specks, strokes thickened (blur 1.2 px, threshold 60 %)'),
    'h09': dict(skew=-2.4, blur=0.7, thr=52, noise=0.2, specks=300, seed=9,
                note='skew -2.4 deg, grey noise, 300 specks, strokes about as printed (blur 0.7 px, threshold 52 %)'),
}

if __name__ == '__main__':
    run(PAGES, PRINT)
