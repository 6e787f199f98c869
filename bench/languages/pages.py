#!/usr/bin/env python3
"""Page definitions of the language pages: pages made like the held-out set's, from Debian manual
pages translated into other Latin-script languages, in faces that have their accented letters.
For every page the troff source (built from text that Debian ships), how groff is run, and where
its text comes from.

  pages.py list | print | troff ID OUTDIR   (see ../pagetools/troff.py)
"""
import sys, os, re, json, gzip, subprocess

sys.dont_write_bytecode = True     # no __pycache__ in the corpus folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'pagetools'))
import mantext
from troff import esc, ms_head, para, title, man_blocks, section, man_tagged, man_page, translated, name_of, COLTOP, run

# ---------------------------------------------------------------------------------------------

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

# How each page is printed. skew in degrees (positive = clockwise), blur = Gaussian sigma in
# pixels, thr = threshold in percent of white (higher = more black = thicker strokes),
# noise = ImageMagick Gaussian noise attenuation, specks = number of dirt specks; pages not
# listed are clean.
PRINT = {
    'l06': dict(skew=1.1, blur=1.1, thr=58, noise=0.15, specks=80, seed=6,
                note='skew 1.1 deg, grey noise, 80 specks, strokes thickened (blur 1.1 px, threshold 58 %)'),
    'l07': dict(skew=-0.8, blur=0.8, thr=42, noise=0.0, specks=150, seed=7,
                note='skew -0.8 deg, 150 specks, strokes thinned (blur 0.8 px, threshold 42 %)'),
    'l08': dict(skew=1.9, blur=0.7, thr=50, noise=0.2, specks=200, seed=8,
                note='skew 1.9 deg, grey noise, 200 specks, strokes about as printed (blur 0.7 px, threshold 50 %)'),
}

if __name__ == '__main__':
    run(PAGES, PRINT)
