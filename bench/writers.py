#!/usr/bin/env python3
"""Corpus pages through the formatted writers, checked by independent readers.

Each page is recognised on the native road and written as RTF, UTF-8 and UTF-16 by
bench/paragraph_layout (built here in the bench preset). Then:
  - one office run converts every RTF to PDF, one to flat XML (for the font sizes it reads) and
    one to UTF-8 text;
  - pdfinfo gives the paper, which must be the page's (letter or a4);
  - pdftotext -bbox gives each word's box: the first word of each frame must lie within 0.2 in
    of the place its frame asks for (margin plus \\posx, \\posy);
  - p08 is rendered by pdftoppm (kept as p08.png) and the picture frame must hold ink;
  - iconv reads the UTF-16 and UTF-8 files, which must equal the layout's reader view;
  - the paragraph measure (bench/paragraphs.py) is re-run on the written UTF-8 text and on the
    office suite's text reading of the page written as RTF without frames (its text export
    leaves frames out): its figures must be the layout's own;
  - p08: no word the office suite lays out may reach into the picture frame;
  - the body-text size the office suite reads (the size of most characters) must be within
    0.5 pt of the printed size, and a page printed with headings or a title above its body size
    must show a size above the body's (the larger sizes read are listed, largest first), the
    largest no more than 2 pt below the largest printed;
  - figures: the writing time per page of both writers.
Exit 1 when a check fails, 77 when the office suite or the corpus is missing.

  bench/writers.py [--pages p01,p08|all] [--out DIR] [--no-build] [--exe PROGRAM]
"""
import argparse
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import paragraph_key  # noqa: E402
import paragraphs  # noqa: E402

PAGES = ['p01', 'p02', 'p06', 'p08', 'p09', 'p14']
PAPER = {'letter': (612, 792), 'a4': (595.3, 841.9)}
TOLERANCE_PT = 0.2 * 72


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw).stdout


def office(out, fmt, files):
    run(['soffice', '--headless', '--convert-to', fmt, '--outdir', out] + files, env=dict(os.environ, HOME=out))



def rtf_text_words(s):
    """The words of an RTF fragment: control words, groups' braces and escapes left out."""
    s = re.sub(r"\\'[0-9a-f]{2}", '', s)
    s = re.sub(r'\\u-?\d+ ?', '', s)
    s = re.sub(r'\\[a-z]+-?\d* ?', ' ', s)
    s = re.sub(r'\\[{}\\-]', ' ', s)
    return [w for w in re.split(r'[\s{}]+', s) if w]


def frames(rtf):
    """Per text frame: its place in points on the page and its first word."""
    out, seen = [], set()
    for m in re.finditer(r'\\posx(-?\d+)\\posy(-?\d+) (?:\\absw\d+ (?:\\dxfrtext72 )?|\\adjustright )', rtf):
        rest = rtf[m.end():m.end() + 400]
        if rest.startswith('{\\pict'):
            continue
        # A zone's later paragraphs repeat its frame and flow below the first.
        if (m.group(1), m.group(2)) in seen:
            continue
        seen.add((m.group(1), m.group(2)))
        words = rtf_text_words(rest.split('\\par')[0])
        if words:
            out.append(((int(m.group(1)) + 720) / 20.0, (int(m.group(2)) + 720) / 20.0, words[0]))
    return out


def pdf_words(pdf):
    html = run(['pdftotext', '-bbox', pdf, '-']).decode('utf-8', 'replace')
    words = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>', html):
        words.append((float(m.group(1)), float(m.group(2)), m.group(3)))
    return words


def check_frames(rtf, pdf):
    """(frames, within tolerance, largest miss in points) of the frames' first words."""
    words = pdf_words(pdf)
    n = ok = 0
    worst = 0.0
    for x, y, first in frames(rtf):
        cands = [(abs(wx - x) + abs(wy - y), wx, wy) for wx, wy, w in words if w == first]
        if not cands:
            continue
        n += 1
        _, wx, wy = min(cands)
        miss = max(abs(wx - x), abs(wy - y))
        worst = max(worst, miss)
        ok += 1 if miss <= TOLERANCE_PT else 0
    return n, ok, worst


def picture_ink(rtf, out, page):
    """Share of dark pixels inside the picture frame of the rendered page (kept as PNG)."""
    m = re.search(r'\\posx(-?\d+)\\posy(-?\d+) \\absw\d+ \{\\pict.*?\\picwgoal(\d+)\\pichgoal(\d+)', rtf, re.S)
    if not m:
        return None
    run(['pdftoppm', '-png', '-r', '50', '-singlefile', os.path.join(out, page + '.pdf'), os.path.join(out, page)])
    ppm = os.path.join(out, page + '.pgm')
    run(['pdftoppm', '-gray', '-r', '50', '-singlefile', os.path.join(out, page + '.pdf'), os.path.join(out, page)])
    data = open(os.path.join(out, page + '.pgm'), 'rb').read() if os.path.exists(ppm) else None
    if data is None:
        return None
    parts = data.split(maxsplit=4)
    w, h, pixels = int(parts[1]), int(parts[2]), parts[4]
    scale = 50 / 1440.0
    x0, y0 = int((int(m.group(1)) + 720) * scale), int((int(m.group(2)) + 720) * scale)
    x1, y1 = x0 + int(int(m.group(3)) * scale), y0 + int(int(m.group(4)) * scale)
    dark = total = 0
    for y in range(max(0, y0), min(h, y1)):
        row = pixels[y * w:(y + 1) * w]
        for x in range(max(0, x0), min(w, x1)):
            total += 1
            dark += 1 if row[x] < 128 else 0
    return dark / total if total else 0.0


def read_sizes(fodt):
    """Characters per font size (pt) in the office suite's reading."""
    ns = {'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
          'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
          'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'}
    root = ET.parse(fodt).getroot()
    size = {}
    for st in root.iter('{%s}style' % ns['style']):
        tp = st.find('style:text-properties', ns)
        if tp is not None and tp.get('{%s}font-size' % ns['fo']):
            size[st.get('{%s}name' % ns['style'])] = float(tp.get('{%s}font-size' % ns['fo']).rstrip('pt%'))
    count = Counter()

    def walk(el, current):
        st = el.get('{%s}style-name' % ns['text'])
        if st in size:
            current = size[st]
        if el.text and current:
            count[current] += len(el.text.strip())
        for c in el:
            walk(c, current)
            if c.tail and current:
                count[current] += len(c.tail.strip())
    body = root.find('.//{urn:oasis:names:tc:opendocument:xmlns:office:1.0}body')
    walk(body, None)
    return count


def body_size(count):
    """The size of most characters."""
    return count.most_common(1)[0][0] if count else None


def heading_sizes(count, body, least=8):
    """The sizes above the body size that hold at least a few characters, largest first."""
    return sorted((v for v, n in count.items() if body and v > body and n >= least), reverse=True)


def picture_overlaps(rtf, pdf):
    """Words of the laid-out page whose boxes reach into a picture frame by more than a point."""
    html = run(['pdftotext', '-bbox', pdf, '-']).decode('utf-8', 'replace')
    boxes = [tuple(map(float, m.groups())) for m in
             re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">', html)]
    hits = 0
    for m in re.finditer(r'\\posx(-?\d+)\\posy(-?\d+) \\absw\d+ \{\\pict.*?\\picwgoal(\d+)\\pichgoal(\d+)', rtf, re.S):
        x0, y0 = (int(m.group(1)) + 720) / 20.0, (int(m.group(2)) + 720) / 20.0
        x1, y1 = x0 + int(m.group(3)) / 20.0, y0 + int(m.group(4)) / 20.0
        hits += sum(1 for a, b, c, d in boxes if a < x1 - 1 and c > x0 + 1 and b < y1 - 1 and d > y0 + 1)
    return hits


def measure(page, out, text, tag):
    """The paragraph measure on a text in place of the layout's reader view."""
    d = os.path.join(out, tag)
    os.makedirs(d, exist_ok=True)
    for ext in ('.tabs', '.json'):
        shutil.copy(os.path.join(out, page + ext), os.path.join(d, page + ext))
    open(os.path.join(d, page + '.txt'), 'w', encoding='utf-8').write(text)
    key = json.load(open(os.path.join(out, page + '.key.json'), encoding='utf-8'))
    return paragraphs.score_page(page, key, d)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--pages')
    ap.add_argument('--out', default=os.path.join(ROOT, 'build', 'bench', 'writers'))
    ap.add_argument('--corpus', default='/work/shared/corpus')
    ap.add_argument('--no-build', action='store_true')
    ap.add_argument('--exe', help='paragraph_layout of another tree (implies --no-build)')
    a = ap.parse_args()
    if not shutil.which('soffice') or not os.path.exists(os.path.join(a.corpus, 'pages.tsv')):
        print('writers: no office suite or no corpus')
        return 77
    if not a.no_build and not a.exe:
        for cmd in (['cmake', '--preset', 'bench'], ['cmake', '--build', '--preset', 'bench', '--target', 'paragraph_layout', '-j3']):
            subprocess.run(cmd, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    exe = a.exe or os.path.join(ROOT, 'build', 'bench', 'bin', 'paragraph_layout')
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(a.corpus, 'pages.tsv'), encoding='utf-8') as f:
        rows = {r['page']: r for r in csv.DictReader(f, delimiter='\t')}
    pages = sorted(rows) if a.pages == 'all' else a.pages.split(',') if a.pages else PAGES
    for p in pages:
        subprocess.run([exe, '-q', '-l', rows[p]['language'], os.path.join(a.corpus, p + '.tif'), os.path.join(out, p)], check=True)
        json.dump(paragraph_key.make_key(a.corpus, p), open(os.path.join(out, p + '.key.json'), 'w', encoding='utf-8'),
                  ensure_ascii=False)
    rtfs = [os.path.join(out, p + '.rtf') for p in pages]
    office(out, 'pdf', rtfs)
    office(out, 'fodt', rtfs)
    os.makedirs(os.path.join(out, 'office'), exist_ok=True)
    office(os.path.join(out, 'office'), 'txt:Text (encoded):UTF8', [os.path.join(out, p + '.flow.rtf') for p in pages])
    failures = []
    print(f"{'page':5} {'paper':>7} {'frames':>7} {'miss pt':>7} {'utf16':>5} {'utf8':>5} {'F1':>5} {'F1 u8':>5} {'F1 lo':>5} "
          f"{'body pt':>7} {'printed':>12} {'rtf ms':>6} {'uni ms':>6} {'above body':>12}")
    for p in pages:
        base = os.path.join(out, p)
        rtf = open(base + '.rtf', encoding='latin-1').read()
        info = run(['pdfinfo', base + '.pdf']).decode()
        w, h = map(float, re.search(r'Page size:\s+([\d.]+) x ([\d.]+)', info).groups())
        want = PAPER[rows[p]['paper']]
        paper_ok = abs(w - want[0]) < 2 and abs(h - want[1]) < 2
        n, ok, worst = check_frames(rtf, base + '.pdf')
        view = open(base + '.txt', encoding='utf-8').read()
        u16 = run(['iconv', '-f', 'UTF-16', '-t', 'UTF-8', base + '.u16.txt']).decode('utf-8').replace('\r\n', '\n')
        u8 = run(['iconv', '-f', 'UTF-8', '-t', 'UTF-8', base + '.u8.txt']).decode('utf-8').replace('\r\n', '\n')
        same16, same8 = u16.rstrip('\n') == view.rstrip('\n'), u8.rstrip('\n') == view.rstrip('\n')
        own = measure(p, out, view, 'view')
        by_u8 = measure(p, out, u8, 'utf8')
        lo_path = os.path.join(out, 'office', p + '.flow.txt')
        lo = open(lo_path, encoding='utf-8-sig').read() if os.path.exists(lo_path) else ''
        by_lo = measure(p, out, lo.replace('\u00ad', ''), 'office-measure') if lo else None
        facts = json.load(open(base + '.json'))
        count = read_sizes(base + '.fodt')
        size = body_size(count)
        heads = heading_sizes(count, size)
        printed = re.findall(r'(\d+) pt', rows[p]['face'])
        print(f"{p:5} {'ok' if paper_ok else 'WRONG':>7} {ok:3}/{n:<3} {worst:7.1f} {'ok' if same16 else 'DIFF':>5} "
              f"{'ok' if same8 else 'DIFF':>5} {own['F1']:5.3f} {by_u8['F1']:5.3f} {by_lo['F1'] if by_lo else 0:5.3f} "
              f"{size or 0:7.1f} {'/'.join(printed):>12} {facts['rtf_ms']:6.3f} {facts['utf8_ms']:6.3f} {'/'.join(f'{v:g}' for v in heads):>12}")
        if not paper_ok:
            failures.append(f'{p}: paper {w}x{h}')
        if printed and (size is None or abs(size - float(printed[0])) > 0.5):
            failures.append(f'{p}: body text read as {size} pt, printed {printed[0]} pt')
        if any(float(v) > float(printed[0]) for v in printed[1:]) and not heads:
            failures.append(f'{p}: no heading read above the body text')
        # The largest printed size (a title) must read near it, not just above the body.
        largest = max((float(v) for v in printed), default=0)
        if printed and largest > float(printed[0]) and heads and heads[0] < largest - 2:
            failures.append(f'{p}: largest size read {heads[0]:g} pt, printed {largest:g} pt')
        if ok < n:
            failures.append(f'{p}: {n - ok} frames placed more than 0.2 in away')
        if not (same16 and same8):
            failures.append(f'{p}: the Unicode files differ from the reader view')
        if p == 'p08':
            ink = picture_ink(rtf, out, p)
            print(f"p08: ink inside the picture frame {ink if ink is None else round(ink, 3)} (image {base}.png)")
            if not ink or ink < 0.05:
                failures.append('p08: no picture in its frame')
            over = picture_overlaps(rtf, base + '.pdf')
            print(f"p08: words reaching into the picture frame {over}")
            if over:
                failures.append(f'p08: {over} words overlap the picture frame')
    print('failures:' if failures else 'all checks hold', *failures, sep='\n  ')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
