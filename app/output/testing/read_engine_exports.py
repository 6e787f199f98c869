#!/usr/bin/env python3
"""Reads the exports of an engine-recognised corpus page that the Wine test wrote (one file per
output code, and the clipboard as a second process read it) with independent readers, natively:
iconv for the 8-bit, UTF-16 and UTF-8 texts, Python's csv for the semicolon and tab tables, the
office suite (converted to text) and unrtf for the RTF document, qpdf, pdfinfo and pdftotext for the
converter's two-page PDFs (53, 54). Each reading must give the
engine's own words (engine.txt) in their order: all of them, or as many as measured (LOWER_MATCH). The clipboard
file holds the CF_LOCALE LANGID (1033) on its first line, then CF_TEXT. The legacy formats:
Word for DOS (2) through wps2text and WordPerfect 4.2 (4) through wpd2text (libwps-tools,
libwpd-tools) and the office suite; DisplayWrite (1, EBCDIC), MultiMate (3), WordStar (5, the
high bit of word ends cleared) and WordStar 2000 (6), which no Debian reader takes, as their
text bytes decoded; DCA (7) refuses a page wider than 75 columns, as the corpus page is, and
keeps only its header. The program's own RTF is on the page's paper and carries a picture
zone's picture. Exit 77 (skipped; under CI a failure) without the readers.

    read_engine_exports.py FOLDER
"""
import csv
import difflib
import html
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing"))
import missing  # noqa: E402

# Each reading must give every word of the engine's text, in order (measured: 100 %), but for
# these, which lose a few words to their reader or layout; each minimum is its measured share
# (on p01's 621 words), rounded down to the half per cent.
MIN_MATCH = 1.0
LOWER_MATCH = {
    '2 Word for DOS': 0.98,  # 98.1 %, both readers
    '1 DisplayWrite': 0.99,  # 99.4 %
    '3 MultiMate': 0.985,  # 99.0 %
    'converter HTML': 0.98,  # 98.1 %, codes 34 to 36
    'converter PDF': 0.98,  # 98.1 %, each page of codes 53 and 54
}


def min_match(name):
    return min([m for part, m in LOWER_MATCH.items() if part in name], default=MIN_MATCH)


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


def office_pdf(path):
    """The office suite's rendering of a document, read back by pdftotext (text in frames too)."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(['soffice', '--headless', '--convert-to', 'pdf', '--outdir', d, path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=d))
        pdf = os.path.join(d, os.path.splitext(os.path.basename(path))[0] + '.pdf')
        return subprocess.run(['pdftotext', '-raw', pdf, '-'], capture_output=True, text=True, errors='replace').stdout


def reader(tool, path):
    return subprocess.run([tool, path], capture_output=True, text=True, errors='replace').stdout.replace('\u00ad', '')


def raw(path, encoding, mask=0xFF):
    with open(path, 'rb') as f:
        return bytes(b & mask for b in f.read()).decode(encoding, 'replace')


def unrtf(path):
    return subprocess.run(['unrtf', '--text', path], capture_output=True, text=True, errors='replace').stdout


class _HtmlText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def html_text(path):
    """The text of an HTML document, after xmllint's HTML parser accepted it."""
    subprocess.run(['xmllint', '--html', '--noout', path], check=True, stderr=subprocess.PIPE)
    p = _HtmlText()
    with open(path, encoding='utf-8') as f:
        p.feed(f.read())
    return ' '.join(p.parts)


def xml_text(path):
    """The words of a page-description document, after xmllint validated it against its schema."""
    schema = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'Folian', 'TQPDF', 'page_description.xsd')
    subprocess.run(['xmllint', '--noout', '--schema', schema, path], check=True, stderr=subprocess.PIPE)
    root = xml.etree.ElementTree.parse(path).getroot()
    return ' '.join(''.join(s.text or '' for s in w.iter('S')) for w in root.iter('W'))


def converter_readings(folder):
    """The outside converter's outputs (conv<code>.*), where the test wrote them: RTF through
    unrtf (and the office suite's PDF of the three layout modes, frames included), HTML, and the
    XML with its page image."""
    at = lambda name: os.path.join(folder, name)
    readings = {}
    for code in (28, 29, 30, 40, 41, 42, 43, 44, 45, 50, 51):
        if os.path.exists(at(f'conv{code}.rtf')):
            readings[f'{code} converter RTF (unrtf)'] = unrtf(at(f'conv{code}.rtf'))
            if code in (28, 29, 30):
                readings[f'{code} converter RTF (office suite)'] = office_pdf(at(f'conv{code}.rtf'))
    for code in (34, 35, 36):
        if os.path.exists(at(f'conv{code}.htm')):
            readings[f'{code} converter HTML (xmllint --html)'] = html_text(at(f'conv{code}.htm'))
    for code in (55, 56, 57):
        if os.path.exists(at(f'conv{code}.xml')):
            readings[f'{code} converter XML (xmllint --schema)'] = xml_text(at(f'conv{code}.xml'))
            image = at(f'conv{code}_1.tif')
            if not os.path.exists(image) or subprocess.run(['tiffinfo', image], capture_output=True).returncode:
                readings[f'{code} page image {image}'] = ''
    for code in (53, 54):
        pdf = at(f'conv{code}.pdf')
        if os.path.exists(pdf):
            readings.update(pdf_readings(code, pdf))
    return readings


def pdf_readings(code, pdf):
    """The converter's two-page PDF: qpdf --check passes, pdfinfo counts 2 pages, and each page's
    text through pdftotext gives the engine's words (a failed check reads as no words)."""
    check = subprocess.run(['qpdf', '--check', pdf], capture_output=True)
    info = subprocess.run(['pdfinfo', pdf], capture_output=True, text=True).stdout
    pages = re.search(r'^Pages:\s+(\d+)', info, re.M)
    ok = check.returncode == 0 and pages and pages.group(1) == '2'
    readings = {}
    for page in (1, 2):
        text = subprocess.run(['pdftotext', '-f', str(page), '-l', str(page), pdf, '-'], capture_output=True,
                              text=True).stdout
        readings[f'{code} converter PDF page {page} (qpdf --check, pdfinfo, pdftotext)'] = text if ok else ''
    return readings


def main(argv):
    if not all(shutil.which(t) for t in ('iconv', 'soffice', 'unrtf', 'wps2text', 'wpd2text', 'qpdf', 'pdftotext',
                                         'pdfinfo')):
        return missing.missing('iconv, soffice, unrtf, wps2text, wpd2text, qpdf or poppler')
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
    readings.update(converter_readings(folder))
    failed = 0
    for name, text in readings.items():
        got = words(text)
        match = difflib.SequenceMatcher(None, reference, got, autojunk=False)
        share = sum(b.size for b in match.get_matching_blocks()) / max(1, len(reference))
        ok = share >= min_match(name)
        failed += not ok
        print(f'{name}: {len(got)} words, {share:.1%} of the engine\'s {len(reference)} in order '
              f'{"ok" if ok else "FAILED"}')
    dca = os.path.getsize(at('code7.out'))
    ok = dca <= 100
    failed += not ok
    print(f'7 DCA: {dca} bytes, the header alone (the page is wider than 75 columns) {"ok" if ok else "FAILED"}')
    # The program's own RTF takes the page's paper (the corpus page is Letter, portrait), and a
    # picture zone's bits from the page image, as hex metafile data the office suite accepts.
    with open(at('code26.out'), 'rb') as f:
        rtf = f.read()
    ok = b'\\paperw12240\\paperh15840' in rtf and b'\\lndscpsxn' not in rtf
    failed += not ok
    print(f'26 RTF paper Letter portrait {"ok" if ok else "FAILED: " + repr(rtf[:160])}')
    with open(at('picture37.rtf'), 'rb') as f:
        rtf = f.read()
    pict = re.search(rb'\{\\pict[^ ]*\\wmetafile8[^ ]* ([0-9a-fA-F\s]+)\}', rtf)
    ok = bool(pict) and len(re.sub(rb'\s', b'', pict.group(1))) > 1000
    failed += not ok
    print(f'37 RTF picture zone: {"picture data ok" if ok else "FAILED: no picture"}')
    # The made-up Korean page through the Hangeul RTF codes: its two words, read by unrtf (as HTML:
    # its text output has no Hangul) and the office suite.
    for code in (59, 60, 61):
        path = at(f'korean{code}.rtf')
        as_html = subprocess.run(['unrtf', '--html', path], capture_output=True, text=True).stdout
        for tool, text in (('unrtf', html.unescape(as_html)), ('office suite', office(path))):
            ok = '\ud55c\uae00 \ubb38\uc11c' in text
            failed += not ok
            print(f'{code} converter Hangeul RTF ({tool}): {"ok" if ok else "FAILED: " + repr(text[-200:])}')
    # Bold on the corpus page (title and headings bold, body plain), read by unrtf as HTML.
    as_html = subprocess.run(['unrtf', '--html', at('conv28.rtf')], capture_output=True, text=True).stdout
    bold = words(html.unescape(re.sub(r'<[^>]*>', ' ', ' '.join(re.findall(r'<b>(.*?)</b>', as_html, re.S)))))
    ok = bold == words('GNU GENERAL PUBLIC LICENSE Preamble TERMS AND CONDITIONS 0. Definitions.')
    failed += not ok
    print(f'28 converter RTF bold words (unrtf): {len(bold)}, {" ".join(bold[:12])} '
          f'{"ok" if ok else "FAILED (title and headings only)"}')
    ok = langid.strip() == b'1033'
    failed += not ok
    print(f'15 clipboard CF_LOCALE: {langid.strip().decode()} {"ok" if ok else "FAILED (1033 expected)"}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
