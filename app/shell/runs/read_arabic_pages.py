#!/usr/bin/env python3
"""Reads the Arabic documents that the Wine test of the right-to-left pages wrote through the
stand-in converter (bin/rtl_arabic), natively with independent readers: iconv from the text,
the office suite and unrtf from the RTF, xmllint --html from the HTML. Each must give the
stand-in recognizer's letters, line by line: alef lam, then beh seen followed by " <&" (the
HTML twice, its two pages in one document). Exit 77 (skipped; under CI a failure) without the readers.

    read_arabic_pages.py FOLDER
"""
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing"))
import missing  # noqa: E402

LINES = ['\u0627\u0644', '\u0628\u0633 <&']


def lines_of(text):
    return [' '.join(line.split()) for line in text.splitlines() if line.strip()]


def main(argv):
    if not all(shutil.which(t) for t in ('soffice', 'unrtf', 'xmllint', 'iconv')):
        return missing.missing('soffice, unrtf, xmllint or iconv')
    folder = argv[1]
    if not os.path.isdir(folder):
        return missing.missing(f'{folder}: the window tests have not run')
    txt, rtf, htm = (os.path.join(folder, 'arabic.' + e) for e in ('txt', 'rtf', 'htm'))
    found = {}
    found['iconv'] = lines_of(subprocess.run(['iconv', '-f', 'CP1256', '-t', 'UTF-8', txt], check=True,
                                             capture_output=True).stdout.decode('utf-8'))
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(['soffice', '--headless', '--convert-to', 'txt:Text (encoded):UTF8', '--outdir', d, rtf],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=d))
        with open(os.path.join(d, 'arabic.txt'), encoding='utf-8-sig') as f:
            found['soffice'] = lines_of(f.read())
    # unrtf's text output keeps one byte a character; its HTML gives the code points as entities.
    out = subprocess.run(['unrtf', '--html', rtf], capture_output=True, text=True, errors='replace').stdout
    body = out[out.find('<body>'):].replace('\n', '')
    found['unrtf'] = lines_of(html.unescape(re.sub(r'<(?!br>)[^>]*>', '', body).replace('<br>', '\n')))
    check = subprocess.run(['xmllint', '--html', '--noout', htm], capture_output=True, text=True)
    paragraphs = subprocess.run(['xmllint', '--html', '--xpath', '//p/text()', htm], capture_output=True).stdout
    found['xmllint'] = lines_of(html.unescape(paragraphs.decode('utf-8')))
    ok = check.returncode == 0 and not check.stderr.strip()
    for reader, got in found.items():
        want = LINES * (2 if reader == 'xmllint' else 1)
        print(f'{reader}: {got!r}' + ('' if got == want else f' (want {want!r})'))
        ok = ok and got == want
    if check.stderr.strip():
        print('xmllint --html:', check.stderr.strip())
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
