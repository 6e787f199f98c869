#!/usr/bin/env python3
"""Page definitions of the photocopy development pages: held-out and language pages printed as a
photocopy looks (darker and slightly thickened, grey noise, specks, dark edges, a small skew), page
ids NNN_pc. PHOTO_SET chooses the set (heldout or languages); make-photocopy.sh builds both.

  pages.py list | print | troff ID OUTDIR   (see ../pagetools/troff.py)
"""
import sys, os

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'pagetools'))
from troff import run, load_set

SET = os.environ.get('PHOTO_SET', 'heldout')
setpages = load_set(SET)
# Each page's look: skew (degrees), blur (pixels), threshold (per cent: above 50 thickens).
LOOKS = {
    'heldout': {'h01': (0.7, 0.8, 55), 'h02': (-0.6, 0.75, 56), 'h03': (0.9, 0.85, 54), 'h04': (-0.8, 0.8, 55),
                'h06': (0.5, 0.8, 57), 'h09': (-0.9, 0.8, 55)},
    'languages': {'l01': (-0.7, 0.8, 55), 'l02': (0.8, 0.75, 56), 'l03': (-0.5, 0.85, 55), 'l05': (0.6, 0.8, 54)},
}[SET]
PAGES, PRINT = [], {}
for n, f in enumerate(setpages.PAGES):
    if f.__name__ not in LOOKS:
        continue
    skew, blur, thr = LOOKS[f.__name__]
    pid = f.__name__ + '_pc'
    page = (lambda f=f: f())
    page.__name__ = pid
    PAGES.append(page)
    PRINT[pid] = dict(skew=skew, blur=blur, thr=thr, noise=0.3, specks=800 + 20 * n, speck_grey=55, edges=70,
                      edge_grey=30, seed=70 + n, note=f'photocopy skew {skew} blur {blur} thr {thr}')

if __name__ == '__main__':
    run(PAGES, PRINT)
