// The stand-in of the outside Hebrew recognizer "ocr.dll". It recognises nothing: it takes the
// ten entries the program resolves, answers each zone with the text a test's script gives
// (Windows-1255 letters), or raises an exception inside K_DoOcr or K_GetSizeofText where the
// script says so, logs every call and keeps a copy of each zone's packed DIB.
//
// Script: one directive a line, '#' starts a comment.
//   zone HEX            the text of the next zone, bytes in hexadecimal
//   zone raise_doocr    the next zone's K_DoOcr raises an exception
//   zone raise_size     the next zone's K_GetSizeofText raises an exception
// Zones past the last get "". Call log, entries separated by ';': "give W H RES", "details T",
// "view", "kind K", "doocr L T R B", "size N", "text ROOM", "free N".
#pragma once
#include <cstdint>

#include "app/runs/rec_rtl.h"

extern "C" {
void RTL_CALL K_GiveBitnmap(void* dib, int32_t x_res, int32_t y_res);
void RTL_CALL K_InsertDetailsOcr(int32_t zero, int32_t table, int32_t one);
int32_t RTL_CALL K_DoOcr(KRect rect, int32_t zero);
int32_t RTL_CALL K_GetSizeofText();
int32_t RTL_CALL K_GetOcrText(char* buffer, int32_t room);
int32_t RTL_CALL K_GetNumberOfRects();
int32_t RTL_CALL K_GiveAllRects(void* rects);
void RTL_CALL K_FreeOCR(int32_t one);
void RTL_CALL K_SetKindOfViewBitmap(int32_t kind);
void RTL_CALL K_SetFuncToViewBitmap(KProgress progress);

// Replaces the script and clears the log and the bitmaps: 0, or the first bad line. Without a
// script, the first K_GiveBitnmap reads the file named by HEBOCR_SCRIPT.
int32_t RTL_CALL hebocr_standin_script(const char* text);
const char* RTL_CALL hebocr_standin_calls();
// Zone z's packed DIB as received, its bytes in *size.
const uint8_t* RTL_CALL hebocr_standin_dib(int32_t zone, int32_t* size);
}
