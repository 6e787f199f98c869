#!/usr/bin/env python3
"""The main job on a PNG page that states no resolution, run by ctest:
main_job_png.py WINE_RUN BIN CORPUS

Corpus page p01 (a 300 dpi bilevel TIFF) is turned by netpbm into the kind of file people
have: an 8-bit grey PNG without a pHYs chunk. fncjob.exe (folian.exe driving glyphora.exe)
must read it (the resolution judged from the text's size; the program refused such a page
before) and its words must match the page's truth: an order-free word F1 of at least 98 %.
The engine's own road (zeljob.exe of the same tree) must read the same words from the same
file: both roads prepare and recognise a page alike.
Exit 77 (skipped) without the corpus or netpbm.
"""
import collections
import os
import shutil
import subprocess
import sys
import tempfile

from main_job_documents import words


def f1(truth, text):
    t, r = collections.Counter(truth.split()), collections.Counter(text.split())
    hit = sum((t & r).values())
    return 0.0 if not hit else 200.0 * hit / (sum(t.values()) + sum(r.values()))


def has_phys(png):
    with open(png, "rb") as f:
        data = f.read()
    return b"pHYs" in data[: data.find(b"IDAT")]


def main():
    wine_run, bin_dir, corpus = sys.argv[1:4]
    page = os.path.join(corpus, "p01.tif")
    if not os.path.isfile(page) or not all(shutil.which(t) for t in ("tifftopnm", "pamdepth", "pnmtopng")):
        print("no corpus page or no netpbm")
        return 77
    with tempfile.TemporaryDirectory() as t:
        png = os.path.join(t, "p01.png")
        made = subprocess.run(f"tifftopnm '{page}' | pamdepth 255 | pnmtopng -force > '{png}'", shell=True,
                              stderr=subprocess.DEVNULL)
        if made.returncode or has_phys(png):
            print("FAIL: the fixture: netpbm failed or wrote a density")
            return 1
        texts = {}
        for job in ("fncjob.exe", "zeljob.exe"):
            out = os.path.join(t, job + ".txt")
            r = subprocess.run([wine_run, os.path.join(bin_dir, job), "-q", png, out], capture_output=True, text=True)
            if r.returncode or not os.path.isfile(out):
                print(f"FAIL: {job}: exit {r.returncode}: {r.stderr.strip()}")
                return 1
            with open(out, encoding="utf-8") as f:
                texts[job] = f.read()
        text = texts["fncjob.exe"]
        if words(text) != words(texts["zeljob.exe"]):
            print("FAIL: the program's words differ from the engine road's (zeljob.exe)")
            return 1
        with open(os.path.join(corpus, "p01.txt"), encoding="utf-8") as f:
            truth = f.read()
        score = f1(truth, text)
        print(f"word F1 of the PNG page without a density: {score:.1f}")
        return 0 if score >= 98.0 else 1


if __name__ == "__main__":
    sys.exit(main())
