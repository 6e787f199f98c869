#!/usr/bin/env python3
"""Checks of a built page set: every page image is a 1-bit, CCITT Group 4 TIFF (an 8-bit grey TIFF
with LZW where the print table asks for grey) of the expected size and resolution, and every
ground-truth file agrees line by line with what pdftotext reads from a PDF of the same print
(columns cropped and read separately). Exit status 1 on any failure.

Usage: check.py PAGES.PY WORKDIR OUTDIR [-v]   (-v: also show lines that differ only in spaces)"""
import sys, os, re, json, subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True     # no __pycache__ in the corpus folder
sys.path.insert(0, HERE)
import z2gt

FOLD = {'\ufb00': 'ff', '\ufb01': 'fi', '\ufb02': 'fl', '\ufb03': 'ffi', '\ufb04': 'ffl', '\u00a0': ' '}


def norm(line):
    line = ''.join(FOLD.get(c, c) for c in line)
    return ' '.join(line.split())


def pdftext(pdf, box=None):
    cmd = ['pdftotext', '-layout', '-enc', 'UTF-8']
    if box:
        x, y, w, h = (str(int(round(v))) for v in box)
        cmd += ['-x', x, '-y', y, '-W', w, '-H', h]
    r = subprocess.run(cmd + [pdf, '-'], capture_output=True, text=True, check=True)
    return [norm(l) for l in r.stdout.split('\n') if l.strip() and l.strip() != '\f']


def tiff_ok(tif, pixels, dpi=300, grey=False):
    info = subprocess.run(['tiffinfo', tif], capture_output=True, text=True, check=True).stdout
    w, h = pixels.split('x')
    want = [f'Image Width: {w} Image Length: {h}', f'Resolution: {dpi}, {dpi} pixels/inch',
            'Bits/Sample: 8' if grey else 'Bits/Sample: 1',
            'Compression Scheme: LZW' if grey else 'Compression Scheme: CCITT Group 4', 'Samples/Pixel: 1']
    miss = [x for x in want if x not in info]
    # an independent decoder (netpbm) must read it back as a bitmap (a grey map) of that size
    r = subprocess.run(f'tifftopnm {tif} 2>/dev/null | pnmfile', shell=True, capture_output=True, text=True)
    if f'{"PGM" if grey else "PBM"} raw, {w} by {h}' not in r.stdout:
        miss.append('tifftopnm decoding: ' + r.stdout.strip())
    return miss


def main(pages_py, work, out, verbose=False):
    bad = 0
    ids = subprocess.run([sys.executable, pages_py, 'list'], capture_output=True, text=True, check=True).stdout.split()
    for pid in ids:
        meta_f = os.path.join(work, 'build', pid + '.json')
        meta = json.load(open(meta_f, encoding='utf-8'))
        miss = tiff_ok(os.path.join(out, pid + '.tif'), meta['pixels'], meta.get('dpi', 300), meta.get('grey', False))
        gt = [norm(l) for l in open(os.path.join(out, pid + '.txt'), encoding='utf-8').read().split('\n') if l.strip()]
        pdf = os.path.join(work, 'build', pid + '.pdf')
        if meta.get('columns'):
            pw, ph = {'a4': (595, 842), 'letter': (612, 792)}[meta['paper']]
            _, marks = z2gt.parse(os.path.join(work, 'build', pid + '.z'), meta.get('page', 1),
                                  [os.path.join(work, 'font'), '/usr/share/groff/current/font'])
            top = marks['coltop'] / 1000.0 - 8        # points; a little above the first baseline
            split = z2gt.inch(meta['columns']['split']) / 1000.0
            ref = pdftext(pdf, (0, 0, pw, top)) + pdftext(pdf, (0, top, split, ph - top)) + \
                pdftext(pdf, (split, top, pw - split, ph - top))
        else:
            ref = pdftext(pdf)
        # pdftotext guesses spaces from glyph gaps; a kern or a thin space can look like a word space
        # to it. Lines that differ only in spaces are listed for review but do not fail.
        diffs = [(i, a, b) for i, (a, b) in enumerate(zip(gt, ref)) if a.replace(' ', '') != b.replace(' ', '')]
        spacing = [(i, a, b) for i, (a, b) in enumerate(zip(gt, ref)) if a != b and (i, a, b) not in diffs]
        ok = not miss and not diffs and len(gt) == len(ref)
        bad += not ok
        print(f'{pid}: {"ok" if ok else "FAIL"}  {len(gt)} lines ground truth, {len(ref)} lines pdftotext, '
              f'{len(spacing)} differ in spaces only' + (f'; tiff lacks {miss}' if miss else ''))
        for i, a, b in diffs[:5] + (spacing[:3] if verbose else []):
            print(f'   line {i + 1}:\n     gt  {a}\n     pdf {b}')
    return bad


if __name__ == '__main__':
    sys.exit(1 if main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]),
                    '-v' in sys.argv[4:]) else 0)
