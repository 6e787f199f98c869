#!/usr/bin/env python3
"""All-italic renderings of held-out pages: the same page definitions with the body family swapped
for an italic face (its roman, italic and bold all drawn from the face's italic and bold italic),
a development set for italic print in faces the Latin data does not train on.

  pages.py list | print | troff ID OUTDIR   (see ../pagetools/troff.py)
"""
import sys, os, re

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'pagetools'))
from troff import run, load_set

heldout = load_set('heldout')

# page id: (held-out page, italic family made by make-italic.sh)
PLAN = {'i01': ('h01', 'QP'), 'i02': ('h04', 'QP'), 'i03': ('h03', 'QC'), 'i04': ('h09', 'QC'),
        'i05': ('h06', 'QL'), 'i06': ('h08', 'QL'), 'i07': ('h01', 'QA'), 'i08': ('h04', 'QA')}
ORIG = dict((f.__name__, f) for f in heldout.PAGES)


def page(pid):
    src_id, fam = PLAN[pid]

    def make():
        d = ORIG[src_id]()
        d['src'] = re.sub(r'^\.ds FAM .*$', f'.ds FAM {fam}', d['src'], flags=re.M)
        return d
    make.__name__ = pid
    return make


PAGES = [page(p) for p in sorted(PLAN)]
PRINT = {pid: heldout.PRINT.get(src_id, {}) for pid, (src_id, _) in PLAN.items()}

if __name__ == '__main__':
    run(PAGES, PRINT)
