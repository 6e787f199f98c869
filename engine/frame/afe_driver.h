// The Asian recognition driver: a run over a Japanese, Korean or Chinese page read by the
// outside recognizer instead of the engine's classifier. The page is prepared as for an
// alphabetic run; every text zone is cut out of the speck-free page (inverted when it is mostly
// black) and handed to the recognizer whole, which segments and reads its lines; the answers
// become the run's line and character records (a character keeps up to five candidates with
// their confidence bytes), the words follow the recognizer's break marks (Korean: the spacing),
// and the result stream goes through the decision stage when decision data are loaded. Table
// zones are laid out and read slice by slice through the zone reader's group reader, which hands
// each slice image to zr_asian_slice_chars. In field mode the whole page is one band (tall
// separator strokes taken out, the text band masked, turned for vertical lines).
//
// Errors: err_report(0x1800, 0xC0, code) at the top level, err_report(0x1AA0, 0xC0, code) in
// the zone readers.
#pragma once
#include <cstdint>

#include "engine/asian/afe_chars.h"
#include "engine/frame/result_stream.h"
#include "engine/frame/seams.h"

// The run over the instance's page: 0 done or stopped by the host, -1 after a report.
int32_t eng_recognize_asian(EngineInstance* ins);

// Reads every text and table zone in reading order into four new lists (cells, lines, words,
// characters) handed out through the out places. 0 done, 1 stopped, -1 after a report (the
// out places are then null).
int32_t zr_read_zones_asian(LayoutContext* ctx, PageImage* page, PageImage* speck_free, const uint8_t* mask,
                            RecordPool* zones, RecordPool* edges, RecordPool** out_cells, RecordPool** out_lines,
                            RecordPool** out_words, RecordPool** out_chars, int32_t* out_first_zone);
// Field mode: the whole page as one zone.
int32_t zr_read_asian_page_band(LayoutContext* ctx, PageImage* page, PageImage* speck_free, const uint8_t* mask,
                                RecordPool* zones, RecordPool* edges, RecordPool** out_cells, RecordPool** out_lines,
                                RecordPool** out_words, RecordPool** out_chars, int32_t* out_first_zone);
// One text zone cut out of the page (inverted when asked) and read. 0, 1 stopped, negative.
int32_t zr_read_asian_text_zone(LayoutContext* ctx, int32_t inverted, const uint8_t* page, int32_t rows,
                                int32_t columns, int32_t bytes_per_row, int32_t resolution, int16_t zone,
                                RecordPool* zones, RecordPool* edges, RecordPool* lines, RecordPool* words,
                                RecordPool* chars);
// The recognizer over a zone's image (its column 0 is the page column of the zone's x0 rounded
// down to a multiple of 8, its row 0 the zone's y0): the zone's lines and characters. 0, 1
// stopped, negative.
int32_t zr_asian_zone_lines(LayoutContext* ctx, const uint8_t* image, int32_t rows, int32_t bytes_per_row,
                            int32_t resolution, int16_t zone, RecordPool* zones, RecordPool* lines,
                            RecordPool* words, RecordPool* chars);

// Character candidates kept in a record made from a recognizer result: the count (0..5) and
// candidate k (its code and confidence byte). -1 for a null list or record, or k outside.
int32_t res_char_asian_alt_count(RecordPool* chars, int16_t n);
int32_t res_char_asian_alternative(RecordPool* chars, int16_t n, int32_t k, UCOD* code, uint8_t* score);
// The same on the instance's character list (the run seams' form).
int32_t res_char_asian_alt_count_of(EngineInstance* ins, int16_t n);
int32_t res_char_asian_alternative_of(EngineInstance* ins, int16_t n, int32_t k, UCOD* text, uint8_t* score);
