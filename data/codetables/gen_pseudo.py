#!/usr/bin/env python3
"""Writes the 512-byte code table "pseudo" of the legacy writers.

The first half maps each pseudo code (the 8-bit internal code of the legacy route) to its
ANSI byte: 0 (hard line end) to a line feed, 1-26 to "A"-"Z", 27-52 to "a"-"z", 53-62 to
the digits, 63 to the grave accent, 64-82 and 109-120 to the punctuation of the two lists
below, 88-103 to 0xF0-0xFF, 128-239 to themselves, 254 (space) to 0x20, and every other
code to 0. The second half is its exact inverse, an ANSI byte to its pseudo code, with 255
for the controls 0x00-0x09, 0x0B-0x1F and 0x7F, which have none.

    gen_pseudo.py OUTDIR      (writes OUTDIR/pseudo.cvt)
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gen_cvt import write_if_changed  # noqa: E402

PUNCT_64 = "!\"$%&'()+,-./:;=?^_"
PUNCT_109 = "*#<>[\\]{|}~@"


def first_half():
    t = [0] * 256
    t[0] = 0x0A
    for i in range(26):
        t[1 + i] = ord("A") + i
        t[27 + i] = ord("a") + i
    for i in range(10):
        t[53 + i] = ord("0") + i
    t[63] = ord("`")
    for i, ch in enumerate(PUNCT_64):
        t[64 + i] = ord(ch)
    for i in range(16):
        t[88 + i] = 0xF0 + i
    for i, ch in enumerate(PUNCT_109):
        t[109 + i] = ord(ch)
    for b in range(128, 240):
        t[b] = b
    t[254] = 0x20
    return t


def table():
    front = first_half()
    back = [255] * 256
    for code, byte in enumerate(front):
        if byte:
            assert back[byte] == 255, f"byte {byte:#x} twice"
            back[byte] = code
    missing = [b for b in range(256) if back[b] == 255 and b not in range(0x00, 0x0A)
               and b not in range(0x0B, 0x20) and b != 0x7F]
    assert not missing, f"bytes without a pseudo code: {missing}"
    return bytes(front + back)


def main(argv):
    if len(argv) != 2:
        print("usage: gen_pseudo.py OUTDIR", file=sys.stderr)
        return 2
    out = Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_if_changed(out / "pseudo.cvt", table())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
