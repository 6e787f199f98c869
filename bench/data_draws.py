#!/usr/bin/env python3
"""Corpus words of several draws of the Latin classifier data.

The generator's probe rounds are chaotic: data made by the same generator with other noise
in its probe renderings (glyphgen --probe-seed) reads a few words differently on many pages,
so one file of a changed generator cannot tell the change's effect from the luck of its
draw. This script makes the Latin data of each seed with the build's own generator (and its
field font), runs the page benchmark with the build's job program on each, and prints every
draw's words per page against a reference run of bench/recognition.py (the build's own data
when none is given).

    python3 bench/data_draws.py --build build/bench --seeds 0,1,2,3 --out /tmp/draws [--ref DIR]
        [--heldout-ref DIR]

With --heldout-ref (a recognition.py run of bench/heldout) each draw also reads the held-out
pages, and a second line per seed gives their words against that run.

Compare the spread of a changed generator's draws with that of main's generator.
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def words_by_page(run_dir):
    with open(os.path.join(run_dir, "summary.json"), encoding="utf-8") as f:
        pages = json.load(f)["pages"]
    return {p["page"]: (p["ours"]["words"], p["ours"]["word_acc"]) for p in pages}


def recognise(program, out, corpus):
    cmd = [sys.executable, os.path.join(HERE, "recognition.py"), "--no-peer", "--program", program, "--out", out]
    if corpus:
        cmd += ["--corpus", corpus]
    with open(out + ".log", "w") as log:
        subprocess.run(cmd, check=True, stdout=log, stderr=log)


def draw(bin_dir, seed, out, corpus, heldout):
    """Makes the data of one seed beside a copy of the job program and reads the corpus."""
    d = os.path.join(out, "seed%d" % seed)
    job = os.path.join(d, "bin")
    os.makedirs(job, exist_ok=True)
    gen = os.path.join(d, "latin-gen.ocr")
    with open(os.path.join(d, "glyphgen.log"), "w") as log:
        subprocess.run([os.path.join(bin_dir, "glyphgen"), "--set", "latin", "--probe-seed", str(seed), gen],
                       check=True, stdout=log, stderr=log)
        subprocess.run([os.path.join(bin_dir, "fieldgen"), gen, os.path.join(job, "latin.ocr")], check=True,
                       stdout=log, stderr=log)
    # The job program reads its data from its own folder: a copy of it, and links to the
    # rest of the build's data.
    for name in os.listdir(bin_dir):
        if name in ("latin.ocr", "zeljob"):
            continue
        link = os.path.join(job, name)
        if not os.path.lexists(link):
            os.symlink(os.path.join(bin_dir, name), link)
    shutil.copy2(os.path.join(bin_dir, "zeljob"), os.path.join(job, "zeljob"))
    recognise(os.path.join(job, "zeljob"), os.path.join(d, "corpus"), corpus)
    if heldout:
        recognise(os.path.join(job, "zeljob"), os.path.join(d, "heldout"), os.path.join(HERE, "heldout"))
    return seed, os.path.join(d, "corpus")


def report(label, seed, base, got):
    deltas = {}
    for page, (n, acc) in sorted(base.items()):
        deltas[page] = round((got[page][1] - acc) * n / 100) if page in got else -n
    moved = " ".join("%s%+d" % (p, d) for p, d in deltas.items() if d)
    print("seed %-4d %-8s words %+4d  worst page %+3d  %s" % (seed, label, sum(deltas.values()),
                                                            min([0] + list(deltas.values())), moved))
    return sum(deltas.values())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build/bench", help="the bench build (its bin/ holds glyphgen, fieldgen, zeljob)")
    ap.add_argument("--seeds", default="0,1,2,3", help="probe seeds, comma-separated (0 is the shipped data)")
    ap.add_argument("--out", required=True)
    ap.add_argument("--ref", help="a recognition.py output folder to compare with (default: the build's own run)")
    ap.add_argument("--corpus", help="the corpus folder (recognition.py's default when not given)")
    ap.add_argument("--heldout-ref", help="a recognition.py run of bench/heldout: the draws read those pages too")
    ap.add_argument("-j", type=int, default=2, help="draws made at once")
    args = ap.parse_args()
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    out = os.path.abspath(args.out)
    seeds = [int(s) for s in args.seeds.split(",") if s.strip()]
    ref = args.ref
    if not ref:
        ref = os.path.join(out, "ref")
        recognise(os.path.join(bin_dir, "zeljob"), ref, args.corpus)
    base = words_by_page(ref)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        runs = sorted(pool.map(lambda s: draw(bin_dir, s, out, args.corpus, args.heldout_ref), seeds))
    sums = {"corpus": [], "held-out": []}
    for seed, run in runs:
        sums["corpus"].append(report("corpus", seed, base, words_by_page(run)))
        if args.heldout_ref:
            sums["held-out"].append(report("held-out", seed, words_by_page(args.heldout_ref),
                                           words_by_page(os.path.join(os.path.dirname(run), "heldout"))))
    for label, values in sums.items():
        if values:
            print("mean %-8s %+.2f" % (label, sum(values) / len(values)))


if __name__ == "__main__":
    main()
