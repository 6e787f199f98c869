#!/usr/bin/env python3
"""Page definitions of the resolution pages: the held-out pages printed at 200, 400 and 600 dpi
(page ids hNN_DPI), for reading the road at resolutions other than 300 dpi. The degraded pages'
blur is scaled with the resolution so that the print looks the same on paper.

  pages.py list | print | troff ID OUTDIR   (see ../pagetools/troff.py)
"""
import sys, os

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'pagetools'))
from troff import run, load_set

heldout = load_set('heldout')

DPIS = [int(x) for x in os.environ.get('RES_DPIS', '200,400,600').split(',')]
PAGES, PRINT = [], {}
for f in heldout.PAGES:
    for dpi in DPIS:
        pid = f'{f.__name__}_{dpi}'
        page = (lambda f=f: f())
        page.__name__ = pid
        PAGES.append(page)
        p = dict(heldout.PRINT.get(f.__name__, {}))
        note = p.get('note', 'clean (anti-aliased print thresholded at 50 %)')
        if 'blur' in p:
            blur = round(p['blur'] * dpi / 300, 2)
            note = note.replace(f"blur {p['blur']} px", f'blur {blur} px')
            p['blur'] = blur
        p['dpi'] = dpi
        p['note'] = f'{dpi} dpi, {note}'

        PRINT[pid] = p

if __name__ == '__main__':
    run(PAGES, PRINT)
