#!/usr/bin/env python3
"""Page definitions of the capture pages: pages made like the held-out set's, from other Debian
texts and faces, printed under other capture conditions (200 and 400 dpi, an 8-bit grey scan,
small and large type, an italic page, a photocopy, two columns with a table). For every page the
troff source (built from text that Debian ships), how groff is run, and where its text comes from.

  pages.py list | print | troff ID OUTDIR   (see ../pagetools/troff.py)
"""
import sys, os, re

sys.dont_write_bytecode = True     # no __pycache__ in the corpus folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'pagetools'))
from troff import esc, ms_head, para, title, man_blocks, section, man_tagged, man_page, COLTOP, run

LIC = '/usr/share/common-licenses'
APT = 'GPL-2+ (apt, see /usr/share/doc/apt/copyright)'
DPKG = 'GPL-2+ (dpkg, see /usr/share/doc/dpkg/copyright)'


def lic_blocks(name):
    """Blocks (separated by blank lines) of a licence file, whitespace-folded."""
    txt = open(os.path.join(LIC, name), encoding='utf-8').read()
    return [' '.join(b.split()) for b in re.split(r'\n\s*\n', txt) if b.strip()]


def lic_paras(blocks, heading_re, **kw):
    """troff for licence blocks: headings (matching heading_re) bold, the rest as paragraphs."""
    out = ''
    for x in blocks:
        if re.match(heading_re, x):
            out += f'.LP\n\\f[B]{esc(x)}\\f[]\n'
        else:
            out += para(x, first=True, **kw)
    return out


# ---------------------------------------------------------------------------------------------

def c01():
    b = lic_blocks('LGPL-3')
    t1, t2 = 'GNU LESSER GENERAL PUBLIC LICENSE', 'Version 3, 29 June 2007'
    assert b[0] == f'{t1} {t2}', b[0]
    src = ms_head(10, 12.5, '6.2i', '1.05i', '0.9i', '0.9i', 'GP', pd='0.4v', pi='0.25i')
    src += f'.ce 2\n\\f[B]\\s[14]{t1}\\s0\\f[]\n.sp 0.3v\n{t2}\n.sp 1v\n'
    src += lic_paras(b[1:30], r'^\d+\. [A-Z][\w ,.-]+\.$')
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='eng',
                face='Gentium Plus 10 pt, title bold 14 pt, headings bold',
                layout='one column, justified, numbered sections', source=f'{LIC}/LGPL-3',
                licence='LGPL-3 licence text (may be copied verbatim)')


def c02():
    path = '/usr/share/man/de/man1/dpkg-divert.1.gz'
    src = man_page(path, 'BESCHREIBUNG', 'RÜCKGABEWERT', 40,
                   ms_head(10, 12.5, '6.3i', '1i', '0.9i', '0.9i', 'CT', pd='0.4v'), '0.45i', title_size=13)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='deu',
                face='Cantarell 10 pt, title bold 13 pt, commands bold',
                layout='one column, justified, tagged command and option lists',
                source=path + ' (German translation of dpkg-divert(1))', licence=DPKG)


def c03():
    path = '/usr/share/man/fr/man1/dpkg-split.1.gz'
    src = man_page(path, 'DESCRIPTION', 'OPTIONS', 40,
                   ms_head(11, 13.5, '6.2i', '1.05i', '0.9i', '0.9i', 'EG', pd='0.4v'), '0.4i', title_size=14,
                   fr=True, breakable=True)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='fra',
                face='EB Garamond 11 pt, title 14 pt (no bold: Debian\'s EB Garamond bold lacks accented letters)',
                layout='one column, justified, tagged command list',
                source=path + ' (French translation of dpkg-split(1))', licence=DPKG)


def c04():
    path = '/usr/share/man/es/man8/mandb.8.gz'
    src = man_page(path, 'DESCRIPCIÓN', 'ARCHIVOS', 70,
                   ms_head(8, 10, '6.5i', '0.9i', '0.8i', '0.8i', 'RO', pd='0.35v'), '0.35i', title_size=11)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='spa',
                face='Roboto 8 pt, title bold 11 pt, options bold',
                layout='one column, justified, tagged option list',
                source=path + ' (Spanish translation of mandb(8))',
                licence='GPL-2+ (man-db, see /usr/share/doc/man-db/copyright)')


def c05():
    path = '/usr/share/man/it/man8/apt-mark.8.gz'
    src = man_page(path, 'DESCRIZIONE', 'EVITARE MODIFICHE AD UN PACCHETTO', 40,
                   ms_head(17, 21, '6.3i', '1i', '0.9i', '0.9i', 'NS', pd='0.3v', adjust='l'), '0.5i',
                   title_size=20, head_size=19, breakable=True)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='ita',
                face='Noto Sans 17 pt, title and headings bold 19-20 pt',
                layout='one column, ragged right, large type, tagged command list',
                source=path + ' (Italian translation of apt-mark(8))', licence=APT)


def c06():
    # The family NI sets running text in Noto Serif Italic and its emphasis upright (\f[I] is the
    # roman), the way an italic book page prints.
    path = '/usr/share/man/nl/man7/deb-version.7.gz'
    src = man_page(path, 'BESCHRIJVING', 'ZIE OOK', 40,
                   ms_head(11, 14, '6.2i', '1.05i', '0.9i', '0.9i', 'NI', pd='0.4v'), '0.4i', title_size=14)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='nld',
                face='Noto Serif Italic 11 pt, title and terms Noto Serif bold',
                layout='one column, justified, tagged paragraphs, all running text italic',
                source=path + ' (Dutch translation of deb-version(7))', licence=DPKG)


def c07():
    path = '/usr/share/man/de/man1/update-alternatives.1.gz'
    src = man_page(path, 'BESCHREIBUNG', 'BEFEHLE', 30,
                   ms_head(11, 13.5, '6.2i', '1.05i', '0.9i', '0.9i', 'RC', pd='0.4v'), '0.4i', title_size=14)
    return dict(src=src, macros='ms', paper='a4', columns=None, lang='deu',
                face='Roboto Condensed 11 pt, title bold 14 pt, terms bold',
                layout='one column, justified, tagged paragraphs',
                source=path + ' (German translation of update-alternatives(1))', licence=DPKG)


SERVICES = ['ftp', 'ssh', 'telnet', 'smtp', 'domain', 'http', 'pop3', 'nntp', 'ntp', 'imap2', 'ldap',
            'https', 'submissions', 'rsync', 'imaps', 'pop3s', 'mysql', 'postgresql']


def services_table():
    """troff for a table of well-known ports from /etc/services: name, port number right-aligned
    at a tab stop, protocol; bold header line."""
    rows = []
    for ln in open('/etc/services', encoding='utf-8'):
        f = ln.split('#')[0].split()
        if len(f) >= 2 and f[0] in SERVICES:
            port, proto = f[1].split('/')
            rows.append(f'{f[0]}\t{port}\t{proto}')
    assert len(rows) >= 18, rows
    return ('.LP\n.nf\n.ta 1.6iR 2.0i\n\\f[B]Service\tPort\tProtocol\\f[]\n.sp 0.2v\n'
            + '\n'.join(rows) + '\n.fi\n.ta\n')


def c08():
    b = lic_blocks('GFDL-1.3')
    t1, t2 = 'GNU Free Documentation License', 'Version 1.3, 3 November 2008'
    assert b[0] == f'{t1} {t2}', b[0]
    src = ms_head(9.5, 11.5, '6.8i', '0.75i', '0.8i', '0.8i', 'GK', pd='0.35v')
    src += COLTOP
    src += f'.ce 2\n\\f[B]\\s[14]{t1}\\s0\\f[]\n.sp 0.2v\n{t2}\n.sp 1v\n'
    src += '.MC 3.25i 0.3i\n.coltop\n'
    src += lic_paras(b[2:9], r'^\d+\. [A-Z ]+$', breakable=True)
    src += '.LP\n\\f[B]Well-known ports\\f[] (from /etc/services of netbase)\n' + services_table()
    src += lic_paras(b[9:20], r'^\d+\. [A-Z ]+$', breakable=True)
    return dict(src=src, macros='ms', paper='a4', columns=dict(split='4.13i'), lang='eng',
                face='Gentium Book Plus 9.5 pt, title bold 14 pt, headings bold',
                layout='title, then two justified columns with a table of port numbers (tab stops, numbers right-aligned)',
                source=f'{LIC}/GFDL-1.3; table from /etc/services (netbase)',
                licence='GFDL-1.3 licence text (may be copied verbatim); /etc/services: public domain list (netbase)')


PAGES = [c01, c02, c03, c04, c05, c06, c07, c08]

# How each page is captured. dpi: scan resolution (default 300); grey: store the 8-bit grey scan
# (no threshold); skew in degrees (positive = clockwise), blur = Gaussian sigma in pixels at the
# page's dpi, thr = threshold in percent of white, noise = ImageMagick Gaussian noise attenuation,
# specks = number of dirt specks (speck_grey: their grey, default 25 %), paper = the paper's grey
# level in a grey scan (percent of white), edges = width in pixels of the darkened band a
# photocopier leaves at the paper edge (edge_grey: its darkest grey). Pages with none of these are
# clean 300 dpi prints.
PRINT = {
    'c01': dict(dpi=200, note='200 dpi, clean (anti-aliased print thresholded at 50 %)'),
    'c02': dict(dpi=400, note='400 dpi, clean (anti-aliased print thresholded at 50 %)'),
    'c03': dict(grey=True, skew=0.3, blur=0.9, noise=0.1, paper=93, specks=0, seed=3,
                note='skew 0.3 deg, 8-bit grey scan: paper at 93 % white, soft edges (blur 0.9 px), grey noise'),
    'c07': dict(skew=-0.9, blur=0.8, thr=55, noise=0.3, specks=900, speck_grey=55, edges=70, edge_grey=30,
                seed=7, note='skew -0.9 deg, photocopy: 900 grey specks, darkened paper edges, grey noise, '
                             'strokes slightly thickened (blur 0.8 px, threshold 55 %)'),
}

if __name__ == '__main__':
    run(PAGES, PRINT)
