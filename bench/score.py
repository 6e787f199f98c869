#!/usr/bin/env python3
"""Scores recognised text against ground truth.

Both texts are folded first: typographic apostrophes, quotes, dashes and the minus sign become
their ASCII forms, ligatures their letters, and every run of white space (line ends included)
one space. Then, per page:
  char_acc   1 - character edit distance / ground-truth characters (Levenshtein, exact, by a
             bit-parallel column algorithm so a 5000-character page scores in milliseconds)
  caseless   the same with both texts lower-cased
  word_acc   1 - word edit distance / ground-truth words (the same algorithm over word tokens)
  bag_f1     order-free word F1: the multiset of words in common against both counts
The confusions are the replaced, lost and added runs of an alignment (difflib matching blocks)
between ground truth and recognised text, counted over all pages.

  score.py GT.txt OCR.txt                 one line: chars= char_acc= words= word_acc= bag_f1= caseless=
  score.py --dir GTDIR OCRDIR [-c N]      per page (every GTDIR/*.txt), the total, N top confusions
  score.py --dir ... -p p01,p03           only those pages
  score.py ... --json                     the same as JSON
A missing or unreadable recognised text counts as empty. Accuracies are percentages; totals weight
each page by its length.
"""
import argparse
import collections
import difflib
import json
import os
import sys

FOLD = {
    "\u2019": "'", "\u2018": "'", "\u201a": "'", "\u2032": "'",
    "\u201c": '"', "\u201d": '"', "\u201e": '"',
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-", "\u2212": "-", "\u00ad": "-",
    "\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl", "\ufb05": "st", "\ufb06": "st",
    "\u00a0": " ", "\u2009": " ", "\u202f": " ",
}
_TABLE = str.maketrans(FOLD)


def fold(text):
    return " ".join(text.translate(_TABLE).split())


def edit_distance(a, b):
    """Levenshtein distance of two sequences of hashable items (bit-parallel over a's length)."""
    if len(a) < len(b):
        a, b = b, a
    m = len(b)
    if m == 0:
        return len(a)
    # b is the pattern along the bit vector, a the text walked column by column.
    peq = {}
    for i, c in enumerate(b):
        peq[c] = peq.get(c, 0) | (1 << i)
    mask = (1 << m) - 1
    high = 1 << (m - 1)
    pv, mv, score = mask, 0, m
    for c in a:
        eq = peq.get(c, 0)
        xv = eq | mv
        xh = (((eq & pv) + pv) ^ pv) | eq
        ph = (mv | ~(xh | pv)) & mask
        mh = pv & xh
        if ph & high:
            score += 1
        elif mh & high:
            score -= 1
        ph = ((ph << 1) | 1) & mask
        mh = (mh << 1) & mask
        pv = (mh | ~(xv | ph)) & mask
        mv = ph & xv
    return score


def pct(num, den):
    return 100.0 * num / den if den else 100.0


def measure(truth_raw, ocr_raw):
    """Counts for one page: distances and sizes, so totals can be summed."""
    t, o = fold(truth_raw), fold(ocr_raw)
    tw, ow = t.split(), o.split()
    common = sum((collections.Counter(tw) & collections.Counter(ow)).values())
    return {
        "chars": len(t),
        "char_errors": edit_distance(t, o),
        "caseless_errors": edit_distance(t.lower(), o.lower()),
        "words": len(tw),
        "word_errors": edit_distance(tw, ow),
        "ocr_words": len(ow),
        "common_words": common,
    }


def figures(m):
    p = m["common_words"] / m["ocr_words"] if m["ocr_words"] else 0.0
    r = m["common_words"] / m["words"] if m["words"] else 0.0
    return {
        "chars": m["chars"],
        "char_acc": round(max(0.0, pct(m["chars"] - m["char_errors"], m["chars"])), 2),
        "words": m["words"],
        "word_acc": round(max(0.0, pct(m["words"] - m["word_errors"], m["words"])), 2),
        "bag_f1": round(100.0 * 2 * p * r / (p + r) if p + r else 0.0, 2),
        "caseless": round(max(0.0, pct(m["chars"] - m["caseless_errors"], m["chars"])), 2),
    }


def confusions(truth_raw, ocr_raw, counter):
    """Adds the (expected, read) runs where the folded texts differ; long runs are cut to 12."""
    t, o = fold(truth_raw), fold(ocr_raw)
    sm = difflib.SequenceMatcher(None, t, o, autojunk=False)
    for op, i1, i2, j1, j2 in sm.get_opcodes():
        if op != "equal":
            counter[(t[i1:i2][:12], o[j1:j2][:12])] += 1


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def show(s):
    return repr(s)[1:-1] if s else "∅"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("truth", metavar="TRUTH")
    ap.add_argument("ocr", metavar="OCR")
    ap.add_argument("--dir", action="store_true", help="TRUTH and OCR are folders of NAME.txt files")
    ap.add_argument("-c", "--confusions", type=int, default=20, help="how many confusions to list (--dir)")
    ap.add_argument("-p", "--pages", help="comma-separated page names to score (--dir)")
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    args.paths = [args.truth, args.ocr]

    if not args.dir:
        f = figures(measure(read(args.paths[0]), read(args.paths[1])))
        if args.json:
            print(json.dumps(f))
        else:
            print(" ".join(f"{k}={v}" for k, v in f.items()))
        return 0

    gtdir, ocrdir = args.paths
    names = sorted(n[:-4] for n in os.listdir(gtdir) if n.endswith(".txt"))
    if args.pages:
        wanted = set(args.pages.split(","))
        names = [n for n in names if n in wanted]
    if not names:
        print(f"score.py: no .txt files in {gtdir}", file=sys.stderr)
        return 2
    total = collections.Counter()
    pages = {}
    conf = collections.Counter()
    for n in names:
        truth, ocr = read(os.path.join(gtdir, n + ".txt")), read(os.path.join(ocrdir, n + ".txt"))
        m = measure(truth, ocr)
        total.update(m)
        pages[n] = figures(m)
        confusions(truth, ocr, conf)
    top = [{"expected": e, "read": r, "count": k} for (e, r), k in conf.most_common(args.confusions)]
    if args.json:
        print(json.dumps({"pages": pages, "total": figures(total), "confusions": top}, ensure_ascii=False))
        return 0
    cols = ["chars", "char_acc", "caseless", "words", "word_acc", "bag_f1"]
    print("| page | " + " | ".join(cols) + " |")
    print("|---|" + "---:|" * len(cols))
    for n, f in list(pages.items()) + [("all", figures(total))]:
        print(f"| {n} | " + " | ".join(str(f[c]) for c in cols) + " |")
    if top:
        print(f"\n{len(top)} most frequent confusions (expected -> read, count):")
        for c in top:
            print(f"  {show(c['expected'])} -> {show(c['read'])}  {c['count']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
