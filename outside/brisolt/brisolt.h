// The contract of the outside format converter "brisolt.dll": its six entry points, exported
// by these undecorated names (brisolt.def) with one calling convention, and the values the
// program passes. Every value is pointer-sized (32 bits in the shipped build, 64 in the wide
// tree), so that an address and a number travel through the same parameter call.
#pragma once
#include <cstdint>

#if defined(_WIN32)
#define BRISOLT_CALL __cdecl
#else
#define BRISOLT_CALL
#endif

using BrisoltValue = intptr_t;

extern "C" {
using BrisoltInit = BrisoltValue(BRISOLT_CALL*)();
using BrisoltProcess = int32_t(BRISOLT_CALL*)(BrisoltValue handle);
using BrisoltWrite = int32_t(BRISOLT_CALL*)(BrisoltValue handle);
using BrisoltSetParam = int32_t(BRISOLT_CALL*)(BrisoltValue handle, int32_t id, BrisoltValue value);
using BrisoltClose = int32_t(BRISOLT_CALL*)(BrisoltValue handle);
using BrisoltHtmlFlush = int32_t(BRISOLT_CALL*)(const char* destination, const char* html_folder,
                                                const char* destination_stem, int32_t page_count);
}

// The document kinds of parameter 3.
constexpr int32_t kBrisoltArabicText = 14, kBrisoltHtml = 22, kBrisoltRtf = 23, kBrisoltRtfOther = 24,
                  kBrisoltPdfText = 25, kBrisoltPdfImageText = 26, kBrisoltPageXml = 27;

// Callbacks the program hands over (parameters 11, 16, 18-21, 24, 32, 116).
using BrisoltProgress = int32_t(BRISOLT_CALL*)(int32_t value, int32_t total);
using BrisoltReportError = int32_t(BRISOLT_CALL*)(int32_t group, int32_t type, int32_t code);
using BrisoltSavePage = int32_t(BRISOLT_CALL*)(const char* path);
// Parameter 15: the picture of a picture zone given by its outline's horizontal edges (three
// words each: the two end columns and the row). Type 4 a PNG, 3 a JPEG, 0 bilevel rows; the
// block stays the program's until the next picture. 0, or negative without a picture.
using BrisoltZonePicture = int32_t(BRISOLT_CALL*)(void* context, int32_t edge_count, const int16_t* edges,
                                                  int32_t* type, const uint8_t** data, uint32_t* size,
                                                  int32_t* height, int32_t* width);
// Parameter 116 (the Arabic route): the picture of zone `index` of the program's zone table as
// bilevel rows (type 0), bottom row first, each row a multiple of 4 bytes, 1 black; negative
// without a picture. The block stays the program's until the next picture.
using BrisoltZonePictureByIndex = int32_t(BRISOLT_CALL*)(void* context, int32_t index, int32_t* type,
                                                         const uint8_t** data, uint32_t* size, int32_t* height,
                                                         int32_t* width);
