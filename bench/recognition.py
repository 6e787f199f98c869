#!/usr/bin/env python3
"""Whole-page recognition benchmark: every page of the corpus read by the main job's program
and by a peer OCR program (Debian's tesseract, one thread) in the same run, each scored
against the page's ground truth with bench/score.py, side by side.

Per page and in total: character accuracy, word accuracy and order-free word F1 (see
score.py), CPU seconds (user + system) and peak resident memory of the process; then pages per
CPU-second (pages per second per core: both programs run one thread) and the aims: character
accuracy 99.5 % on clean pages and 98 % on degraded ones, above the peer on every page, 10 times
the peer's pages per second per core, 64 MB per page. Last, the 20 most frequent confusions of
our text (expected -> read).

  bench/recognition.py [--road native|win32|win64|program] [--program ZELJOB] [--native ZELJOB]
                       [--pages p01,p03] [--no-peer] [--with-raw] [--out DIR]

Roads: native (default) is build/bench/bin/zeljob, the portable core optimised without
sanitizers, built here first (preset bench); win32 and win64 run zeljob.exe with zelcore.dll
under Wine from those build trees (built beforehand; their times include starting Wine).
program is the main job a user runs, tools/main-job (the package's client driving the real
program under Wine; the Windows tree built beforehand), given every page file as it is; the
native road reads the same pages beside it, and a second table sets the two side by side: each
page's word F1 (and character accuracy) on both roads, their difference, and whether the two
texts are the same words (line-end hyphens joined).
The peer needs `apt-get install tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu
tesseract-ocr-fra` (bench/recognition-setup does it); without it the peer's columns stay empty.
Texts and a JSON summary are kept in --out (default /tmp/glyphora-recognition).

--with-raw (native road) also reads every page with the decision stage's word passes off: the
program runs from a copy of its folder without the lexicon files, so the decision stage only
writes the zone reader's readings of the glyph classes (their element texts). The table then
gains the raw columns and the word-accuracy gain of the decision stage per page.

A grey TIFF (bench/capture's grey scan) goes to our program converted to PGM with netpbm's
tifftopnm: our TIFF reader takes bilevel images, grey pages come in as PGM. The peer reads the TIFF.

Pages given as PNG or JPEG (../shared/realpages: colour, grey or with an alpha channel) go to our
program and to the peer as they are (our program reads them through its imaging kit, alpha laid
over white, at the default resolution like PNM pages). Such a set, real pages whose
pages.tsv print column starts with "real", is judged by order-free word F1: the per-page lines,
the comparison with the peer and the mean of the pages' F1 use it.
"""
import argparse
import collections
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import score  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tools"))
from main_job_documents import words as hyphen_joined  # noqa: E402

AIM_CLEAN, AIM_DEGRADED, AIM_SPEED, AIM_MB = 99.5, 98.0, 10.0, 64.0
# The engine's language option for tesseract's codes in pages.tsv.
ENGINE_LANG = {"eng": "eng", "deu": "deu", "fra": "fra"}


def pages_of(corpus):
    rows = []
    with open(os.path.join(corpus, "pages.tsv"), encoding="utf-8") as f:
        head = f.readline().rstrip("\n").split("\t")
        for line in f:
            r = dict(zip(head, line.rstrip("\n").split("\t")))
            r["degraded"] = r.get("print", "").startswith("skew")
            r["real"] = r.get("print", "").startswith("real")
            rows.append(r)
    return rows


def timed(cmd, env=None):
    """Runs cmd under /usr/bin/time: (exit code, CPU seconds, wall seconds, peak MB, stderr)."""
    tf = "/tmp/glyphora-recognition-time.%d" % os.getpid()
    full = ["/usr/bin/time", "-f", "%e %U %S %M", "-o", tf] + cmd
    p = subprocess.run(full, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        with open(tf) as f:
            last = f.read().strip().splitlines()[-1].split()
        wall, user, system, kb = float(last[0]), float(last[1]), float(last[2]), int(last[3])
    except (OSError, IndexError, ValueError):
        wall = user = system = 0.0
        kb = 0
    finally:
        if os.path.exists(tf):
            os.remove(tf)
    return p.returncode, user + system, wall, kb / 1024.0, p.stderr


def our_program(road):
    if road == "native":
        env = dict(os.environ, CCACHE_DIR=os.environ.get("CCACHE_DIR", os.path.expanduser("~/.cache/glyphora-ccache")))
        for cmd in (["cmake", "--preset", "bench"], ["cmake", "--build", "--preset", "bench", "--target", "zeljob", "-j3"]):
            if subprocess.run(cmd, cwd=ROOT, env=env, stdout=subprocess.DEVNULL).returncode != 0:
                sys.exit("recognition.py: building the bench preset's zeljob failed")
        return [os.path.join(ROOT, "build/bench/bin/zeljob")]
    exe = os.path.join(ROOT, "build", road, "bin", "zeljob.exe")
    if not os.path.exists(exe):
        sys.exit(f"recognition.py: {exe} is not built (cmake --build --preset {road} --target zeljob)")
    return [os.path.join(ROOT, "tools/wine-run"), exe]



def tiff_bits(path):
    """Bits per sample of a TIFF's first image (1 when the file is no TIFF or names none)."""
    import struct
    with open(path, "rb") as f:
        head = f.read(8)
        if len(head) < 8 or head[:2] not in (b"II", b"MM"):
            return 1
        e = "<" if head[:2] == b"II" else ">"
        f.seek(struct.unpack(e + "I", head[4:8])[0])
        n = struct.unpack(e + "H", f.read(2))[0]
        for _ in range(n):
            tag, kind, count, value = struct.unpack(e + "HHI4s", f.read(12))
            if tag == 258:
                return struct.unpack(e + "H", value[:2])[0] if kind == 3 else value[0]
    return 1


def page_for_ours(tif, workdir):
    """The page as our program takes it: its TIFF reader reads bilevel images only, and grey scans
    come in as PGM (the job binarises them), so a grey TIFF is handed over converted to PGM."""
    if tiff_bits(tif) <= 1:
        return tif
    pgm = os.path.join(workdir, os.path.splitext(os.path.basename(tif))[0] + ".pgm")
    if not os.path.exists(pgm) or os.path.getmtime(pgm) < os.path.getmtime(tif):
        with open(pgm, "wb") as f:
            subprocess.run(["tifftopnm", tif], stdout=f, stderr=subprocess.DEVNULL, check=True)
    return pgm


# The image of a page: a TIFF, or a PNG or JPEG image (real pages).
IMAGE_TYPES = (".tif", ".png", ".jpg", ".jpeg")


def page_image(corpus, name):
    for ext in IMAGE_TYPES:
        path = os.path.join(corpus, name + ext)
        if os.path.exists(path):
            return path
    return os.path.join(corpus, name + ".tif")


def image_for_ours(image, workdir):
    """A page of a real set as our program takes it: PNG and JPEG as they are, a TIFF as
    page_for_ours gives it."""
    if os.path.splitext(image)[1].lower() in (".png", ".jpg", ".jpeg"):
        return image
    return page_for_ours(image, workdir)


def read_ours(prog, label, name, lang, tif, out):
    """Reads one page into out: (exit code, CPU seconds, wall seconds, peak MB, text)."""
    if os.path.exists(out):
        os.remove(out)
    rc, cpu, wall, mb, err = timed(prog + ["-q", "-l", ENGINE_LANG.get(lang, lang), tif, out])
    if rc != 0:
        print(f"{name}: {label} failed ({rc}): {err.strip()[-300:]}", file=sys.stderr)
    return rc, cpu, wall, mb, score.read(out)


def raw_program(prog):
    """A copy of the program in a folder that holds its data files but no lexicon (*.ytr)."""
    src = os.path.dirname(prog[-1])
    dst = "/tmp/glyphora-raw-%d" % os.getpid()
    shutil.rmtree(dst, ignore_errors=True)
    os.makedirs(dst)
    for name in os.listdir(src):
        path = os.path.join(src, name)
        if name.endswith(".ytr") or not os.path.isfile(path):
            continue
        if path == prog[-1]:
            shutil.copy2(path, os.path.join(dst, name))  # the program finds its data beside itself
        else:
            os.symlink(path, os.path.join(dst, name))
    return prog[:-1] + [os.path.join(dst, os.path.basename(prog[-1]))], dst


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--road", choices=["native", "win32", "win64", "program"], default="native")
    ap.add_argument("--corpus", default=os.path.normpath(os.path.join(ROOT, "..", "shared", "corpus")))
    ap.add_argument("--program", help="a zeljob program to run instead of the road's (no build)")
    ap.add_argument("--native", help="with --road program: a native zeljob to run beside it (no build)")
    ap.add_argument("--pages", help="comma-separated page names (default: all)")
    ap.add_argument("--no-peer", action="store_true", help="do not run the peer")
    ap.add_argument("--with-raw", action="store_true",
                    help="also read each page without the lexicons (the zone reader's raw readings)")
    ap.add_argument("--out", default="/tmp/glyphora-recognition")
    args = ap.parse_args()
    if args.with_raw and args.road != "native" and not args.program:
        sys.exit("recognition.py: --with-raw needs the native road")
    if not os.path.exists(os.path.join(args.corpus, "pages.tsv")):
        args.corpus = "/work/shared/corpus"
    pages = pages_of(args.corpus)
    if args.pages:
        wanted = set(args.pages.split(","))
        pages = [p for p in pages if p["page"] in wanted]
    ours_dir, peer_dir = os.path.join(args.out, "ours"), os.path.join(args.out, "peer")
    os.makedirs(ours_dir, exist_ok=True)
    os.makedirs(peer_dir, exist_ok=True)
    program_road = args.road == "program" and not args.program
    if program_road:
        prog = [os.path.join(ROOT, "tools/main-job")]
        native = [os.path.abspath(args.native)] if args.native else our_program("native")
        native_dir = os.path.join(args.out, "native")
        os.makedirs(native_dir, exist_ok=True)
    else:
        prog = [os.path.abspath(args.program)] if args.program else our_program(args.road)
    peer = None if args.no_peer else shutil.which("tesseract")
    raw, raw_dir = raw_program(prog) if args.with_raw else (None, None)
    if not args.no_peer and not peer:
        print("recognition.py: tesseract is not installed (bench/recognition-setup); the peer is left out", file=sys.stderr)

    # Real pages are judged by order-free word F1, made pages by character accuracy.
    real = bool(pages) and all(p["real"] for p in pages)
    key = "bag_f1" if real else "char_acc"
    results, conf = [], collections.Counter()
    tot = {"ours": collections.Counter(), "peer": collections.Counter(), "raw": collections.Counter()}
    cost = {"ours": [0.0, 0.0], "peer": [0.0, 0.0]}  # CPU seconds, wall seconds
    for p in pages:
        name, lang = p["page"], p["language"]
        image, truth_path = page_image(args.corpus, name), os.path.join(args.corpus, name + ".txt")
        truth = score.read(truth_path)
        row = {"page": name, "language": lang, "degraded": p["degraded"]}
        ours_page = image_for_ours(image, ours_dir) if real else page_for_ours(image, ours_dir)
        rc, cpu, wall, mb, text = read_ours(prog, "our program", name, lang, image if program_road else ours_page,
                                            os.path.join(ours_dir, name + ".txt"))
        if program_road:
            nrc, _, _, _, ntext = read_ours(native, "the native road", name, lang, ours_page,
                                            os.path.join(native_dir, name + ".txt"))
            row["native"] = dict(score.figures(score.measure(truth, ntext)), exit=nrc,
                                 same=hyphen_joined(text or "") == hyphen_joined(ntext or ""))
        m = score.measure(truth, text)
        tot["ours"].update(m)
        cost["ours"][0] += cpu
        cost["ours"][1] += wall
        score.confusions(truth, text, conf)
        row["ours"] = dict(score.figures(m), cpu=round(cpu, 2), wall=round(wall, 2), mb=round(mb, 1), exit=rc)
        if raw:
            rc, _, _, _, text = read_ours(raw, "our program without lexicons", name, lang, ours_page,
                                          os.path.join(ours_dir, name + ".raw.txt"))
            m = score.measure(truth, text)
            tot["raw"].update(m)
            row["raw"] = dict(score.figures(m), exit=rc)
        if peer:
            base = os.path.join(peer_dir, name)
            env = dict(os.environ, OMP_THREAD_LIMIT="1")
            rc, cpu, wall, mb, err = timed([peer, image, base, "-l", lang, "--psm", "1"], env=env)
            m = score.measure(truth, score.read(base + ".txt"))
            tot["peer"].update(m)
            cost["peer"][0] += cpu
            cost["peer"][1] += wall
            row["peer"] = dict(score.figures(m), cpu=round(cpu, 2), wall=round(wall, 2), mb=round(mb, 1), exit=rc)
        results.append(row)
        print(f"  {name}: ours {row['ours'][key]}" + (f", peer {row['peer'][key]}" if peer else ""), file=sys.stderr)

    def cell(r, who, key):
        return str(r[who][key]) if who in r else "-"

    print(f"Recognition of {len(results)} corpus pages; ours: {args.road} road"
          + (", peer: tesseract --psm 1, one thread" if peer else ""))
    print()
    print("| page | lang | char ours | char peer | caseless ours | word ours | word peer | F1 ours | F1 peer "
          "| CPU s ours | CPU s peer | MB ours | MB peer |")
    print("|---|---|" + "---:|" * 11)
    for r in results:
        print(f"| {r['page']}{' (degraded)' if r['degraded'] else ''} | {r['language']} | "
              + " | ".join(cell(r, w, k) for w, k in [("ours", "char_acc"), ("peer", "char_acc"), ("ours", "caseless"),
                                                       ("ours", "word_acc"), ("peer", "word_acc"), ("ours", "bag_f1"),
                                                       ("peer", "bag_f1"), ("ours", "cpu"), ("peer", "cpu"),
                                                       ("ours", "mb"), ("peer", "mb")]) + " |")
    n = len(results)
    fo = score.figures(tot["ours"])
    fp = score.figures(tot["peer"]) if peer else None
    peak_o = max((r["ours"]["mb"] for r in results), default=0)
    peak_p = max((r["peer"]["mb"] for r in results if "peer" in r), default=0)
    print(f"| **all** | | {fo['char_acc']} | {fp['char_acc'] if fp else '-'} | {fo['caseless']} | {fo['word_acc']} | "
          f"{fp['word_acc'] if fp else '-'} | {fo['bag_f1']} | {fp['bag_f1'] if fp else '-'} | "
          f"{cost['ours'][0]:.2f} | {cost['peer'][0] if peer else 0:.2f} | {peak_o} | {peak_p if peer else '-'} |")

    pps_o = n / cost["ours"][0] if cost["ours"][0] > 0 else 0.0
    pps_p = n / cost["peer"][0] if peer and cost["peer"][0] > 0 else 0.0
    print()
    print(f"pages per second per core: ours {pps_o:.2f} (wall {cost['ours'][1]:.1f} s)"
          + (f", peer {pps_p:.2f} (wall {cost['peer'][1]:.1f} s); ratio {pps_o / pps_p:.1f}" if pps_p else ""))
    print()
    print("Aims:")
    clean = [r for r in results if not r["degraded"]]
    degraded = [r for r in results if r["degraded"]]
    miss_c = [f"{r['page']} {r['ours']['char_acc']}" for r in clean if r["ours"]["char_acc"] < AIM_CLEAN]
    miss_d = [f"{r['page']} {r['ours']['char_acc']}" for r in degraded if r["ours"]["char_acc"] < AIM_DEGRADED]
    if real:
        mean_o = sum(r["ours"]["bag_f1"] for r in results) / max(n, 1)
        mean_p = sum(r["peer"]["bag_f1"] for r in results if "peer" in r) / max(n, 1) if peer else None
        print(f"  mean order-free word F1 of the pages: ours {mean_o:.1f}"
              + (f", peer {mean_p:.1f}" if peer else ""))
    else:
        print(f"  character accuracy >= {AIM_CLEAN} on clean pages: {len(clean) - len(miss_c)} of {len(clean)} met"
              + (f"; below: {', '.join(miss_c)}" if miss_c else ""))
        print(f"  character accuracy >= {AIM_DEGRADED} on degraded pages: {len(degraded) - len(miss_d)} of "
              f"{len(degraded)} met" + (f"; below: {', '.join(miss_d)}" if miss_d else ""))
    if peer:
        behind = [f"{r['page']} {r['ours'][key]} < {r['peer'][key]}" for r in results
                  if r["ours"][key] <= r["peer"][key]]
        print(f"  above the peer on every page{' (word F1)' if real else ''}: {n - len(behind)} of {n} above"
              + (f"; not above: {', '.join(behind)}" if behind else ""))
        if pps_p:
            print(f"  >= {AIM_SPEED:g}x the peer's pages per second per core: {pps_o / pps_p:.1f}x "
                  f"({'met' if pps_o / pps_p >= AIM_SPEED else 'not met'})")
    over = [f"{r['page']} {r['ours']['mb']}" for r in results if r["ours"]["mb"] > AIM_MB]
    print(f"  peak memory <= {AIM_MB:g} MB per page: {n - len(over)} of {n} met, largest {peak_o} MB"
          + (f"; over: {', '.join(over)}" if over else ""))
    print()
    if program_road:
        print("The main job (the program under Wine) against the native road, the same page files:")
        print()
        print("| page | F1 program | F1 native | difference | char program | char native | same words |")
        print("|---|---:|---:|---:|---:|---:|---|")
        for r in results:
            o, v = r["ours"], r["native"]
            print(f"| {r['page']} | {o['bag_f1']} | {v['bag_f1']} | {o['bag_f1'] - v['bag_f1']:+.2f} | "
                  f"{o['char_acc']} | {v['char_acc']} | {'yes' if v['same'] else 'no'} |")
        far = [r["page"] for r in results if abs(r["ours"]["bag_f1"] - r["native"]["bag_f1"]) > 0.5]
        unread = [r["page"] for r in results if r["ours"]["exit"] != 0]
        print()
        print(f"  pages read by the program: {n - len(unread)} of {n}" + (f"; not read: {', '.join(unread)}" if unread else ""))
        print(f"  word F1 within 0.5 of the native road: {n - len(far)} of {n}" + (f"; not: {', '.join(far)}" if far else ""))
        print(f"  the same words as the native road: {sum(r['native']['same'] for r in results)} of {n}")
        print()
    if raw:
        shutil.rmtree(raw_dir, ignore_errors=True)
        fr = score.figures(tot["raw"])
        print("Decision stage against the zone reader's raw readings (word passes off, no lexicons):")
        print()
        print("| page | lang | word raw | word decided | gain | char raw | char decided |")
        print("|---|---|---:|---:|---:|---:|---:|")
        for r in results:
            gain = r["ours"]["word_acc"] - r["raw"]["word_acc"]
            print(f"| {r['page']} | {r['language']} | {r['raw']['word_acc']} | {r['ours']['word_acc']} | {gain:+.2f} | "
                  f"{r['raw']['char_acc']} | {r['ours']['char_acc']} |")
        print(f"| **all** | | {fr['word_acc']} | {fo['word_acc']} | {fo['word_acc'] - fr['word_acc']:+.2f} | "
              f"{fr['char_acc']} | {fo['char_acc']} |")
        print()
    print("20 most frequent confusions of our text (expected -> read, count):")
    for (e, r), k in conf.most_common(20):
        print(f"  {score.show(e)} -> {score.show(r)}  {k}")

    summary = {"road": args.road, "pages": results, "total_ours": fo, "total_peer": fp,
               "pages_per_cpu_second": {"ours": pps_o, "peer": pps_p},
               "confusions": [{"expected": e, "read": r, "count": k} for (e, r), k in conf.most_common(20)]}
    with open(os.path.join(args.out, "summary.json"), "w", encoding="utf-8") as f:
        json.dump(summary, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
