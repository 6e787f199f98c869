#!/usr/bin/env python3
"""Reads the outputs recognition_run_test left (OUTDIR) as a user's tools would: iconv decodes
the program's UTF-8 output, whose text, whitespace folded, must be the engine road's text of
the same page (engine.txt), and so must the plain-text output read as Windows-1252; the
three-page output must decode too and begin with that page's text (its first page is the same
corpus page). Exit 77 (skipped; under CI a failure) when the Windows test left nothing."""
import difflib
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing"))
import missing  # noqa: E402


def iconv(path, codeset):
    r = subprocess.run(["iconv", "-f", codeset, "-t", "UTF-8", str(path)], capture_output=True)
    if r.returncode != 0:
        raise SystemExit("iconv cannot read %s: %s" % (path, r.stderr.decode(errors="replace")))
    return r.stdout.decode("utf-8")


def fold(text):
    return " ".join(text.split())


def main(argv):
    out = Path(argv[1])
    if not (out / "page.txt").exists() or not (out / "engine.txt").exists():
        return missing.missing("the outputs of recognition_run_test in %s" % out)
    program = fold(iconv(out / "page.txt", "UTF-8"))
    engine = fold((out / "engine.txt").read_text(encoding="utf-8"))
    ok = True
    if program != engine:
        ratio = difflib.SequenceMatcher(None, program, engine, autojunk=False).ratio()
        print("the program's text differs from the engine road's (similarity %.4f)" % ratio)
        for line in difflib.unified_diff(engine.split(" "), program.split(" "), "engine", "program", n=2, lineterm=""):
            print(line)
        ok = False
    else:
        print("the program's text is the engine road's: %d characters" % len(program))
    if (out / "page.cp1252.txt").exists():
        plain = fold(iconv(out / "page.cp1252.txt", "CP1252"))
        if plain != engine:
            ratio = difflib.SequenceMatcher(None, plain, engine, autojunk=False).ratio()
            print("the plain-text output differs from the engine road's (similarity %.4f)" % ratio)
            ok = False
        else:
            print("the plain-text output (Windows-1252) is the engine road's text too")
    if (out / "three.txt").exists():
        three = fold(iconv(out / "three.txt", "UTF-8"))
        print("three-page output: %d characters" % len(three))
        if not three.startswith(program) or len(three) < 2 * len(program):
            print("the three-page output does not hold the first page's text and two pages more")
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
