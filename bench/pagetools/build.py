#!/usr/bin/env python3
"""Build a page set: typeset every page of the set's pages.py with groff, print it with Ghostscript in
grey (300 dpi unless the print table says otherwise), degrade it like a scan or a photocopy where
asked, threshold it to 1 bit and store it as TIFF with CCITT Group 4 (or keep it as an 8-bit grey
TIFF with LZW where asked), and write its ground truth from groff's intermediate output.

Usage: build.py PAGES.PY WORKDIR OUTDIR [PAGE...]   (PAGES.PY: the set's page definitions)
WORKDIR must hold font/devps (made by make-corpus.sh) and Fontmap.corpus."""
import sys, os, json, subprocess, random, shutil

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES_PY = None   # the set's pages.py (first argument)
PRINT = {}        # its print table: how pages are degraded
PAPER = {'a4': (2480, 3508), 'letter': (2550, 3300)}      # pixels at 300 dpi
PAPER_MM = {'a4': (210, 297), 'letter': (215.9, 279.4)}


def pixels(paper, dpi):
    if dpi == 300:
        return PAPER[paper]
    return tuple(int(round(mm / 25.4 * dpi)) for mm in PAPER_MM[paper])

CLEAN = 'clean (anti-aliased print thresholded at 50 %)'


def run(cmd, **kw):
    kw.setdefault('check', True)
    return subprocess.run(cmd, **kw)


def gs_base(work):
    return ['gs', '-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '--permit-file-read=/usr/share/fonts/',
            f'-sFONTMAP={work}/Fontmap.corpus:Fontmap.GS']


def specks_draw(n, seed, w, h):
    rnd = random.Random(seed)
    prims = []
    for _ in range(n):
        x, y = rnd.uniform(20, w - 20), rnd.uniform(20, h - 20)
        r = rnd.choice([0.8, 1.0, 1.2, 1.5, 1.8, 2.2, 2.8]) if rnd.random() < 0.9 else rnd.uniform(3, 5)
        rx, ry = r * rnd.uniform(0.7, 1.3), r * rnd.uniform(0.7, 1.3)
        prims.append(f'ellipse {x:.1f},{y:.1f} {rx:.2f},{ry:.2f} 0,360')
    return ' '.join(prims)


def build_page(pid, work, out):
    bdir = os.path.join(work, 'build')
    os.makedirs(bdir, exist_ok=True)
    meta = json.loads(run([sys.executable, PAGES_PY, 'troff', pid, bdir],
                          capture_output=True, text=True).stdout)
    paper = meta['paper']
    fontdir = os.path.join(work, 'font')
    env = dict(os.environ, LANG='C.UTF-8', GROFF_NO_SGR='1')
    if meta.get('picture'):
        # the picture: ImageMagick's built-in 'wizard:' as a 1-bit halftone, 450 x 600 pixels = 1.5 x 2 in
        run(['convert-im6.q16', 'wizard:', '-colorspace', 'Gray', '-resize', '450x600!', '-level', '0%,92%',
             '-ordered-dither', 'h6x6a', 'pbm:' + os.path.join(bdir, 'wizard.pbm')])
        with open(os.path.join(bdir, 'wizard.eps'), 'wb') as fh:
            run(['pnmtops', '-noturn', '-nocenter', '-dpi', '300', '-equalpixels', '-nosetpage',
                 os.path.join(bdir, 'wizard.pbm')], stdout=fh, stderr=subprocess.DEVNULL)
    z = os.path.join(bdir, pid + '.z')
    page = meta.get('page', 1)
    groff = ['groff', '-k', '-Tps', '-F', fontdir, f'-dpaper={paper}', f'-P-p{paper}', '-Z', '-ww']
    if meta.get('manpage'):
        groff += ['-man', '-t', '-rS10']
        src = run(['zcat', meta['manpage']], capture_output=True).stdout
    else:
        if meta['macros']:
            groff.append('-' + meta['macros'])
        if meta.get('preproc') == 't':
            groff.append('-t')
        src = open(os.path.join(bdir, pid + '.tr'), 'rb').read()
    with open(z, 'wb') as fh:
        r = run(groff, input=src, stdout=fh, stderr=subprocess.PIPE, cwd=bdir, env=env)
    if r.stderr.strip():
        sys.stderr.write(f'{pid}: groff: {r.stderr.decode()}')
    ps = os.path.join(bdir, pid + '.ps')
    zps = [l for l in open(z, 'rb').read().split(b'\n') if not l.startswith(b'x X corpus:')]
    with open(ps, 'wb') as fh:
        run(['grops', '-F', fontdir, f'-p{paper}'], input=b'\n'.join(zps), stdout=fh, cwd=bdir)
    # ground truth
    gtcmd = [sys.executable, os.path.join(HERE, 'z2gt.py'), z, str(page), '--fontdir', fontdir]
    if meta.get('columns'):
        gtcmd += ['--split', meta['columns']['split']]
    gt = run(gtcmd, capture_output=True, text=True).stdout
    with open(os.path.join(out, pid + '.txt'), 'w', encoding='utf-8') as fh:
        fh.write(gt)
    # PDF of the page for the pdftotext cross-check
    pdf = os.path.join(bdir, pid + '.pdf')
    run(gs_base(work) + ['-sDEVICE=pdfwrite', f'-sPAPERSIZE={paper}', '-dFIXEDMEDIA', f'-dFirstPage={page}',
                         f'-dLastPage={page}', '-o', pdf, ps], cwd=bdir)
    # grey print at the page's resolution
    p = PRINT.get(pid, {})
    dpi, grey = p.get('dpi', 300), p.get('grey', False)
    pgm = os.path.join(bdir, pid + '.pgm')
    w, h = pixels(paper, dpi)
    run(gs_base(work) + ['-sDEVICE=pgmraw', f'-r{dpi}', f'-g{w}x{h}', '-dTextAlphaBits=4', '-dGraphicsAlphaBits=4',
                         '-dFIXEDMEDIA', f'-dFirstPage={page}', f'-dLastPage={page}', '-o', pgm, ps], cwd=bdir)
    im = ['convert-im6.q16', pgm, '-set', 'colorspace', 'Gray']
    if 'skew' in p:
        bg = p.get('border', 'white')
        im += ['-background', bg, '-virtual-pixel', 'background', '-interpolate', 'bilinear',
               '-rotate', str(p['skew']), '-gravity', 'center', '-extent', f'{w}x{h}', '+gravity']
        if p.get('edges'):
            # a photocopier's dark band along the paper edge: a grey frame, blurred into the page
            e = p['edges']
            im += ['(', '-size', f'{w - 2 * e}x{h - 2 * e}', 'xc:white', '-bordercolor', f'gray({p["edge_grey"]}%)',
                   '-border', str(e), '-blur', f'0x{e // 2}', ')', '-compose', 'Multiply', '-composite']
        if p.get('specks'):
            im += ['-fill', f'gray({p.get("speck_grey", 25)}%)', '-stroke', 'none',
                   '-draw', specks_draw(p['specks'], p['seed'], w, h)]
        im += ['-blur', f'0x{p["blur"]}']
        if p.get('paper'):
            im += ['+level', f'0%,{p["paper"]}%']
        if p.get('noise'):
            im += ['-seed', str(p['seed']), '-attenuate', str(p['noise']), '+noise', 'Gaussian']
        if not grey:
            im += ['-threshold', f'{p["thr"]}%']
    else:
        im += ['-threshold', '50%']
    if 'rotate' in p:
        im += ['-rotate', str(p['rotate'])]
    tif = os.path.join(out, pid + '.tif')
    if grey:
        run(im + ['+repage', '-strip', '-depth', '8', '-compress', 'LZW', '-units', 'PixelsPerInch', '-density', str(dpi),
                  '-define', 'tiff:rows-per-strip=' + str(h), 'tiff:' + tif])
    else:
        pbm = os.path.join(bdir, pid + '.pbm')
        run(im + ['-type', 'bilevel', 'pbm:' + pbm])
        run(['convert-im6.q16', pbm, '-strip', '-compress', 'Group4', '-units', 'PixelsPerInch', '-density', str(dpi),
             '-define', 'tiff:rows-per-strip=' + str(h), 'tiff:' + tif])
    meta['print'] = p.get('note', CLEAN)
    meta['pixels'] = f'{w}x{h}'
    meta['dpi'], meta['grey'] = dpi, grey
    with open(os.path.join(bdir, pid + '.json'), 'w', encoding='utf-8') as fh:
        json.dump(meta, fh, ensure_ascii=False, indent=1)
    return meta


if __name__ == '__main__':
    PAGES_PY = os.path.abspath(sys.argv[1])
    PRINT = json.loads(run([sys.executable, PAGES_PY, 'print'], capture_output=True, text=True).stdout)
    work, out = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    ids = sys.argv[4:] or run([sys.executable, PAGES_PY, 'list'],
                              capture_output=True, text=True).stdout.split()
    rows = []
    for pid in ids:
        m = build_page(pid, work, out)
        print(pid, m['lang'], m['print'])
        rows.append([pid, m['lang'], m['paper'], m['pixels'], m['face'], m['layout'], m['print'], m['source'], m['licence']])
    if not sys.argv[4:]:
        # the index of the set, one row per page (tab-separated)
        with open(os.path.join(out, 'pages.tsv'), 'w', encoding='utf-8') as fh:
            fh.write('page\tlanguage\tpaper\tpixels\tface\tlayout\tprint\tsource\tlicence\n')
            for r in rows:
                fh.write('\t'.join(r) + '\n')
