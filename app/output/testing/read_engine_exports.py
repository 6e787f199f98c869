#!/usr/bin/env python3
"""Reads the exports of an engine-recognised corpus page that the Wine test wrote (one file per
output code, and the clipboard as a second process read it) with independent readers, natively:
iconv for the 8-bit, UTF-16 and UTF-8 texts, Python's csv for the semicolon and tab tables, the
office suite (converted to text) and unrtf for the RTF document. Each reading must give the
engine's own words (engine.txt) in their order: at least 95 % of them matched. The clipboard
file holds the CF_LOCALE LANGID (1033) on its first line, then CF_TEXT. The legacy formats:
Word for DOS (2) through wps2text and WordPerfect 4.2 (4) through wpd2text (libwps-tools,
libwpd-tools) and the office suite; DisplayWrite (1, EBCDIC), MultiMate (3), WordStar (5, the
high bit of word ends cleared) and WordStar 2000 (6), which no Debian reader takes, as their
text bytes decoded; DCA (7) refuses a page wider than 75 columns, as the corpus page is, and
keeps only its header. Exit 77 (skipped) without the readers.

    read_engine_exports.py FOLDER
"""
import csv
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

MIN_MATCH = 0.95


def words(text):
    return re.findall(r"\w+", text)


def iconv(path, encoding):
    r = subprocess.run(['iconv', '-f', encoding, '-t', 'UTF-8', path], capture_output=True, check=True)
    return r.stdout.decode('utf-8')


def table(path, delimiter):
    with open(path, encoding='cp1252', newline='') as f:
        return '\n'.join(' '.join(row) for row in csv.reader(f, delimiter=delimiter))


def office(path, extension=None):
    """The office suite's text of a document (given the extension it recognises the format by)."""
    with tempfile.TemporaryDirectory() as d:
        if extension:
            shutil.copy(path, os.path.join(d, 'doc' + extension))
            path = os.path.join(d, 'doc' + extension)
        subprocess.run(['soffice', '--headless', '--convert-to', 'txt:Text', '--outdir', d, path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=d))
        with open(os.path.join(d, os.path.splitext(os.path.basename(path))[0] + '.txt'), encoding='utf-8-sig',
                  errors='replace') as f:
            return f.read().replace('\u00ad', '')


def reader(tool, path):
    return subprocess.run([tool, path], capture_output=True, text=True, errors='replace').stdout.replace('\u00ad', '')


def raw(path, encoding, mask=0xFF):
    with open(path, 'rb') as f:
        return bytes(b & mask for b in f.read()).decode(encoding, 'replace')


def unrtf(path):
    return subprocess.run(['unrtf', '--text', path], capture_output=True, text=True, errors='replace').stdout


def main(argv):
    if not all(shutil.which(t) for t in ('iconv', 'soffice', 'unrtf', 'wps2text', 'wpd2text')):
        print('iconv, soffice, unrtf, wps2text or wpd2text missing: skipped')
        return 77
    folder = argv[1]
    at = lambda name: os.path.join(folder, name)
    with open(at('engine.txt'), encoding='utf-8') as f:
        reference = words(f.read())
    with open(at('clipboard.out'), 'rb') as f:
        langid, _, clip = f.read().partition(b'\n')
    readings = {
        '14 ANSI (iconv)': iconv(at('code14.out'), 'CP1252'),
        '27 8-bit (iconv)': iconv(at('code27.out'), 'CP1252'),
        '52 UTF-16 (iconv)': iconv(at('code52.out'), 'UTF-16'),
        '58 UTF-8 (iconv)': iconv(at('code58.out'), 'UTF-8'),
        '26 RTF (office suite)': office(at('code26.out')),
        '26 RTF (unrtf)': unrtf(at('code26.out')),
        '47 semicolons (csv)': table(at('code47.out'), ';'),
        '48 tabs (csv)': table(at('code48.out'), '\t'),
        '15 clipboard CF_TEXT': clip.decode('cp1252'),
        '2 Word for DOS (wps2text)': reader('wps2text', at('code2.out')),
        '2 Word for DOS (office suite)': office(at('code2.out'), '.doc'),
        '4 WordPerfect 4.2 (wpd2text)': reader('wpd2text', at('code4.out')),
        '4 WordPerfect 4.2 (office suite)': office(at('code4.out'), '.wp'),
        '1 DisplayWrite (bytes, EBCDIC)': raw(at('code1.out'), 'cp500'),
        '3 MultiMate (bytes)': raw(at('code3.out'), 'cp437'),
        '5 WordStar (bytes)': raw(at('code5.out'), 'cp437', 0x7F),
        '6 WordStar 2000 (bytes)': raw(at('code6.out'), 'cp437'),
    }
    failed = 0
    for name, text in readings.items():
        got = words(text)
        match = difflib.SequenceMatcher(None, reference, got, autojunk=False)
        share = sum(b.size for b in match.get_matching_blocks()) / max(1, len(reference))
        ok = share >= MIN_MATCH
        failed += not ok
        print(f'{name}: {len(got)} words, {share:.1%} of the engine\'s {len(reference)} in order '
              f'{"ok" if ok else "FAILED"}')
    dca = os.path.getsize(at('code7.out'))
    ok = dca <= 100
    failed += not ok
    print(f'7 DCA: {dca} bytes, the header alone (the page is wider than 75 columns) {"ok" if ok else "FAILED"}')
    ok = langid.strip() == b'1033'
    failed += not ok
    print(f'15 clipboard CF_LOCALE: {langid.strip().decode()} {"ok" if ok else "FAILED (1033 expected)"}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
