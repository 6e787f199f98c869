#!/usr/bin/env python3
"""Writes the 512-byte code tables of the legacy writers, "pseudo" and "ebcdt500".

The first half maps each pseudo code (the 8-bit internal code of the legacy route) to its
ANSI byte: 0 (hard line end) to a line feed, 1-26 to "A"-"Z", 27-52 to "a"-"z", 53-62 to
the digits, 63 to the grave accent, 64-82 and 109-120 to the punctuation of the two lists
below, 88-103 to 0xF0-0xFF, 128-239 to themselves, 254 (space) to 0x20, and every other
code to 0. The second half is its exact inverse, an ANSI byte to its pseudo code, with 255
for the controls 0x00-0x09, 0x0B-0x1F and 0x7F, which have none.

"ebcdt500", of the DCA and DisplayWrite writers, maps each pseudo code to its byte in EBCDIC
code page 500 (0xFF where the code has none): line end 0x06, space 0x40, the letters, digits
and punctuation, and the 8-bit characters the page can show (some only as their base letter).
Its second half maps an EBCDIC byte back to a pseudo code where the first half reaches it, the
lowest such code where several do (the plain letter before an accented one shown as it), and
255 elsewhere.

    gen_pseudo.py OUTDIR      (writes OUTDIR/pseudo.cvt and OUTDIR/ebcdt500.cvt)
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


EBCDIC_FIRST_HALF = """
06 C1 C2 C3 C4 C5 C6 C7 C8 C9 D1 D2 D3 D4 D5 D6
D7 D8 D9 E2 E3 E4 E5 E6 E7 E8 E9 81 82 83 84 85
86 87 88 89 91 92 93 94 95 96 97 98 99 A2 A3 A4
A5 A6 A7 A8 A9 F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 B5
4F 7F 5B 6C 50 7D 4D 5D 4E 6B 60 4B 61 7A 5E 7E
6F 5F 6D B1 90 48 45 44 42 43 51 54 52 53 55 58
56 57 CE CD CB CC DE DD DB DC DF BD 59 5C 7B 4C
6E 4A E0 5A C0 6A D0 A1 7C AA AB 49 69 47 67 70
80 63 73 77 EC FC 68 71 81 C7 D7 E2 A2 A0 A3 C6
D6 C4 8A 8B E3 9E 9C
"""
NO_CHAR = 0xFF
SPACE, EBCDIC_SPACE = 254, 0x40


def ebcdic_table():
    front = list(bytes.fromhex(EBCDIC_FIRST_HALF))
    front += [NO_CHAR] * (256 - len(front))
    front[SPACE] = EBCDIC_SPACE
    back = [255] * 256
    for code, byte in enumerate(front):
        if byte != NO_CHAR and back[byte] == 255:
            back[byte] = code
    return bytes(front + back)


def main(argv):
    if len(argv) != 2:
        print("usage: gen_pseudo.py OUTDIR", file=sys.stderr)
        return 2
    out = Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_if_changed(out / "pseudo.cvt", table())
    write_if_changed(out / "ebcdt500.cvt", ebcdic_table())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
