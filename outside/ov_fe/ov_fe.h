// The stand-in of the outside Asian recognizer "ov_fe.dll": the eight entry points the engine
// loads by name, and two more that let a test script what the recognizer answers and read back
// the calls it received. It recognises nothing itself: each line segmentation takes the next
// region of the script (the last one repeats) with its answer, line mode, line count and
// characters; the characters of the lines actually read are handed out as 52-byte records.
//
// Script: one directive a line, '#' starts a comment.
//   init N | lang N | exit N           answers of initialize, language type, exit
//   region                             starts the next region (the first one is implicit)
//   segment RC [mode M] [lines N]      segmentation answer, the mode written back, line count
//                                      (default: the highest line of the region's chars + 1)
//   fail line I | fail post I | fail post_last | fail get_result
//   count N                            the result count claimed (default: the records written)
//   char LINE L T R B [attr A] CODE:CONF ...   one character of line LINE; CODE in the
//                                      language's code page (0x82A0), CONF its confidence.
//                                      The last character of every line gets attribute bit 1.
// The call log holds one entry a call, separated by ';': "init <first string>", "seg W H L T R
// B DPI MODE ink=<black pixels of the region>", "line I", "post V", "post_last V", "get CAP",
// "exit".
#pragma once
#include <cstdint>

#if defined(_WIN32)
#define OVFE_CALL __cdecl
#else
#define OVFE_CALL
#endif

extern "C" {
int32_t OVFE_CALL ov_fe_ocr_initialize(const char* lang_dic, const char* class_dic, const char* pp_dic,
                                       const char* text);
int32_t OVFE_CALL ov_fe_ocr_linesegment(int32_t* mode, const uint8_t* bits, int32_t width, int32_t height,
                                        int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dpi,
                                        int32_t* line_count);
int32_t OVFE_CALL ov_fe_ocr_1line(int32_t line);
int32_t OVFE_CALL ov_fe_ocr_post(int32_t value);
int32_t OVFE_CALL ov_fe_ocr_post_last(int32_t value);
int32_t OVFE_CALL ov_fe_ocr_get_result(int32_t capacity, int32_t* count, uint8_t* records);
int32_t OVFE_CALL ov_fe_ocr_exit();
int32_t OVFE_CALL ov_fe_get_lang_type();

// Replaces the script and clears the call log: 0, or the number of the first bad line (the
// script is then empty). Without a script the recognizer finds no lines; at initialize a
// script is read from the file named by OV_FE_SCRIPT when none was given.
int32_t OVFE_CALL ov_fe_standin_script(const char* text);
// The call log since the last script, entries separated by ';'.
const char* OVFE_CALL ov_fe_standin_calls();
}
