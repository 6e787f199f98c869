// The closing step of the WordStar route: the file's last 128-byte record is filled up with
// the end-of-file byte 0x1A (a file that already ends on a record boundary gets one whole
// record of it), so that the file ends on a record as record-based readers expect.
#pragma once
#include <cstdio>

// 0 (an empty file is left empty), -1 after a short write (reported).
int wp_pad_to_128(FILE* stream);

constexpr int kWpErrPadWrite = 0x4210;
