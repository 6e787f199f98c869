#!/usr/bin/env python3
"""Grey scans of pages of the held-out and language sets: the same typeset pages printed as 8-bit
grey (paper tone, soft edges, noise, slight skew) and, as their twins, the same prints thresholded
to 1 bit at 50 %. A development set for the grey road: a grey page should read at least as well as
its thresholded twin.

  GREYPAGES_SET=heldout|languages [GREYPAGES_TWIN=1] pages.py list | print | troff ID OUTDIR
"""
import sys, os

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SET = os.environ.get('GREYPAGES_SET', 'heldout')
TWIN = os.environ.get('GREYPAGES_TWIN') == '1'

sys.path.insert(0, os.path.join(HERE, '..', 'pagetools'))
from troff import run, load_set

setpages = load_set(SET)

# page: (skew, blur, paper, noise); blur 0.6-1.2 px, paper 88-97 % white, light noise
LOOKS = {
    'heldout': {'h01': (0.3, 0.9, 93, 0.10), 'h03': (-0.5, 1.2, 88, 0.15), 'h04': (0.2, 0.6, 97, 0.05),
                'h06': (-0.2, 1.0, 90, 0.10), 'h09': (0.4, 0.8, 95, 0.20)},
    'languages': {'l01': (0.3, 1.1, 91, 0.10), 'l02': (-0.3, 0.7, 96, 0.10), 'l04': (0.2, 0.9, 93, 0.15),
                  'l08': (-0.4, 1.0, 89, 0.05)},
}[SET]

PAGES = [f for f in setpages.PAGES if f.__name__ in LOOKS]
PRINT = {}
for n, (pid, (skew, blur, paper, noise)) in enumerate(sorted(LOOKS.items())):
    look = f'skew {skew} deg, paper {paper} %, blur {blur} px, noise {noise}'
    PRINT[pid] = dict(skew=skew, blur=blur, paper=paper, noise=noise, specks=0, seed=40 + n)
    if TWIN:
        PRINT[pid].update(thr=50, note=look + ', thresholded at 50 %')
    else:
        PRINT[pid].update(grey=True, note='8-bit grey scan: ' + look)

if __name__ == '__main__':
    run(PAGES, PRINT)
