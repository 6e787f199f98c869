// Saving a kit bitmap as the encoded data a PDF page embeds: a JPEG file (grey or colour,
// through stb_image_write) and a headerless CCITT Group 4 file (T.6 rows through
// app/images' encoder, closed by an end-of-facsimile block). Also the area-averaging
// resize that 1-bit pages share with grey ones: averaged in grey, thresholded at half.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/imaging/imaging.h"

// Writes `bytes` as the file `path`, replacing an earlier file only once every byte is written
// (a failed write leaves the earlier file as it was, and no new one). 1 or kKitWriteFailed.
int32_t kit_write_whole_file(const char* path, const std::vector<uint8_t>& bytes);
// Writes `bm` as a baseline JPEG of `bits` 8 (grey) or 24 (colour) at `quality` 1..100.
// 1, or a KitCode (kKitWriteFailed: the file could not be written; no file is left).
int32_t kit_save_jpeg(const char* path, const KitBitmap* bm, int32_t bits, int32_t quality);
// The same JPEG encoded into `out`.
int32_t kit_encode_jpeg(const KitBitmap* bm, int32_t bits, int32_t quality, std::vector<uint8_t>* out);
// Writes a 1-bit `bm` as Group 4 data, black as the coding's black, no file header.
int32_t kit_save_g4(const char* path, const KitBitmap* bm);
// The same Group 4 rows encoded into `out`, with or without the end-of-facsimile block.
int32_t kit_encode_g4(const KitBitmap* bm, bool end_block, std::vector<uint8_t>* out);
// Resizes by area averaging: grey and colour as kit_resize shrinks them, 1-bit pages
// through grey and back at half brightness.
int32_t kit_resize_averaged(KitBitmap* bm, int32_t width, int32_t height);
