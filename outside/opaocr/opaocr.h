// The stand-in of the outside Arabic recognizer "OpaOcr32.dll". It recognises nothing: it
// takes the nine entries the program resolves, answers them as a test's script says, hands
// out one scripted text a zone, logs every call and puts the strips it received back
// together, so that a test can compare them with the zone the program cut.
//
// Its texts come from an arena of its own that AOCRClose overwrites (and, in a sanitised
// build, poisons), as the recognizer's texts are gone after its page closes: a program that
// reads a text after AOCRClose, or frees one, fails.
//
// Script: one directive a line, '#' starts a comment.
//   init N | setup N | strip N | recognize N   answers of those entries (default 0)
//   zone HEX                                   the text of the next zone, bytes in hexadecimal
//                                              (Windows-1256 letters); zones past the last get ""
// Call log, entries separated by ';': "init", "setup W H", "strip", "recognize N", "close".
#pragma once
#include <cstdint>

#include "app/runs/rec_rtl.h"

extern "C" {
int32_t RTL_CALL AOCRInit(AocrInitRecord* record);
int32_t RTL_CALL AOCRSetup(AocrSetupRecord* record);
int32_t RTL_CALL AOCRAddStrip(const uint8_t* strip);
int32_t RTL_CALL AOCRSetBlocks();
int32_t RTL_CALL AOCRRecognize(char** text, int32_t* length, int32_t* spare);
int32_t RTL_CALL AOCRGatesToTxt();
int32_t RTL_CALL AOCRGatesToRtf();
int32_t RTL_CALL AOCRGatesToHtm();
void RTL_CALL AOCRClose();

// Replaces the script and clears the log and the images: 0, or the first bad line. Without a
// script, AOCRInit reads the file named by OPAOCR_SCRIPT.
int32_t RTL_CALL opaocr_standin_script(const char* text);
const char* RTL_CALL opaocr_standin_calls();
// The init record of the last AOCRInit (168 bytes in the 32-bit program), its size in *size.
const uint8_t* RTL_CALL opaocr_standin_init_record(int32_t* size);
// Zone z's strips put back together: top row first, 1 = black, width/8 bytes a row.
const uint8_t* RTL_CALL opaocr_standin_image(int32_t zone, int32_t* width, int32_t* rows);
}
