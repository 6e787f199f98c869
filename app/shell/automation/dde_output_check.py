#!/usr/bin/env python3
"""Reads the outputs dde_run_test left (OUTDIR) as a user's tools would: iconv decodes the
program's text written by DDE in three encodings (format 14 as Windows-1252, 52 as UTF-16 with
its byte-order mark, 58 as UTF-8), and the outputs of pages that came through the scanner
module; each, whitespace folded, must be the native road's text of the same corpus pages
(CORPUS), one after the other, words broken at line ends joined (the native ZELJOB's output).
Exit 77 (skipped; under CI a failure) when the Windows test left nothing or the native build is missing.

usage: dde_output_check.py OUTDIR CORPUS ZELJOB"""
import difflib
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing"))
import missing  # noqa: E402

# output -> (its encoding, the corpus pages it holds)
OUTPUTS = {
    "dde14.txt": ("WINDOWS-1252", ["p01"]),
    "dde52.txt": ("UTF-16", ["p01"]),
    "dde58.txt": ("UTF-8", ["p01"]),
    "ddescan14.txt": ("WINDOWS-1252", ["p01", "p02"]),  # two sheets through the feeder
    "ddescan_p03.txt": ("WINDOWS-1252", ["p03"]),
    "ddescanocr.txt": ("WINDOWS-1252", ["p01"]),  # [SCAN+OCR], one sheet
}


def iconv(path, codeset):
    r = subprocess.run(["iconv", "-f", codeset, "-t", "UTF-8", str(path)], capture_output=True)
    if r.returncode != 0:
        raise SystemExit("iconv cannot read %s as %s: %s" % (path, codeset, r.stderr.decode(errors="replace")))
    return r.stdout.decode("utf-8")


def fold(text):
    """Whitespace folded; a word broken by a hyphen at a line end is one word (the program merges
    lines, [FMTTEXT]'s first switch, and joins such words)."""
    text = re.sub(r"(\w)-[ \t]*\r?\n\s*(\w)", r"\1\2", text.replace("\ufeff", ""))
    return " ".join(text.split())


def main(argv):
    out, corpus, zeljob = Path(argv[1]), Path(argv[2]), Path(argv[3])
    if not all((out / n).exists() for n in OUTPUTS):
        return missing.missing("the outputs of dde_run_test in %s" % out)
    if not zeljob.exists():
        return missing.missing("the native road to compare with: %s is not built" % zeljob)
    native = {}

    def road(page):
        if page not in native:
            r = subprocess.run([str(zeljob), "-q", str(corpus / (page + ".tif"))], capture_output=True)
            if r.returncode != 0:
                raise SystemExit("the native road failed: %s" % r.stderr.decode(errors="replace"))
            native[page] = fold(r.stdout.decode("utf-8"))
        return native[page]

    ok = True
    for name, (codeset, pages) in OUTPUTS.items():
        engine = " ".join(road(p) for p in pages)
        program = fold(iconv(out / name, codeset))
        if program == engine:
            print("%s (%s) is the native road's text: %d characters" % (name, codeset, len(program)))
            continue
        ratio = difflib.SequenceMatcher(None, program, engine, autojunk=False).ratio()
        print("%s (%s) differs from the native road's text (similarity %.4f)" % (name, codeset, ratio))
        for line in difflib.unified_diff(engine.split(" "), program.split(" "), "native", name, n=2, lineterm=""):
            print(line)
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
