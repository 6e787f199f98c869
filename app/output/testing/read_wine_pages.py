#!/usr/bin/env python3
"""Reads the two-page RTF document that the Wine test of the output wrote (through the C
runtime's text mode) with the office suite and unrtf, natively: converted to PDF, it must have
two pages, the first holding "First page" and the second "Second page"; unrtf must give both
texts in order. Exit 77 (skipped; under CI a failure) without the readers.

    read_wine_pages.py DOCUMENT.rtf
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing"))
import missing  # noqa: E402


def main(argv):
    if not all(shutil.which(t) for t in ('soffice', 'pdfinfo', 'pdftotext', 'unrtf')):
        return missing.missing('soffice, pdfinfo, pdftotext or unrtf')
    doc = argv[1]
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(['soffice', '--headless', '--convert-to', 'pdf', '--outdir', d, doc], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=d))
        pdf = os.path.join(d, os.path.splitext(os.path.basename(doc))[0] + '.pdf')
        pages = int(re.search(r'Pages:\s+(\d+)', subprocess.run(['pdfinfo', pdf], capture_output=True, text=True).stdout).group(1))
        texts = [subprocess.run(['pdftotext', '-f', str(p), '-l', str(p), pdf, '-'], capture_output=True, text=True).stdout
                 for p in (1, 2)]
    plain = subprocess.run(['unrtf', '--text', doc], capture_output=True, text=True, errors='replace').stdout
    body = ' '.join(plain.split())
    ok = pages == 2 and 'First page' in texts[0] and 'Second page' in texts[1] and \
        0 <= body.find('First page') < body.find('Second page')
    print(f'{doc}: {pages} pages; page 1 {texts[0].split()!r}; page 2 {texts[1].split()!r}; unrtf {body[-40:]!r}')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
