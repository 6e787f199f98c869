// Choice of the font tables that suit a glyph, normalisation of the glyph to each table's
// grid, matching, and the scaling, penalties and merging of the partial answers.
#pragma once
#include <cstdint>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_request.h"

// Whether a glyph of H x W suits a table for the request's grid (GH x GW): the packed
// rule (grey mode 0) and the grey rule.
int32_t cls_grid_fits(int32_t h, int32_t w, int32_t gh, int32_t gw, const FontTable* table);
int32_t cls_grid_fits_grey(int32_t h, int32_t w, int32_t gh, int32_t gw, const FontTable* table);

// Grey glyphs come with the line's threshold at 128 and every pixel the binary image
// leaves white lifted to 128 at least. A threshold darker than the print leaves a wall of
// pixels at 128..160 along thin ink (the hairlines and stroke edges it dropped): when that
// wall holds as many pixels as half the ink, its pixels are made 32 darker: light ink, the
// lightest at the ink planes' edge.
// Answers whether it did; grey glyphs are matched so, their references are made as drawn.
bool cls_lighten_threshold(uint8_t* grey, int32_t n);

// The grey glyph at the table's grid (th x tw bytes). 0, or -1 beyond 128 x 128 work.
int32_t cls_resample_grey(const uint8_t* grey, int32_t h, int32_t w, uint8_t* out, int32_t th, int32_t tw);
// The packed glyph at the table's grid, thickened by grid size. 0 or -1 (code 66 when the
// scaler refuses; glyphs beyond 2048 bytes are refused the same way).
int32_t cls_normalise_bits(const uint32_t* bits, int32_t h, int32_t w, uint32_t* out, int32_t th, int32_t tw);

// Orders a result by score, dropping alternatives scored 255.
int32_t cls_sort_result(GlyphResult* result);

int32_t cls_classify_tables(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                            const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// cls_classify_tables matched only against the references of some names that grey
// searches offered (cls_match_named_bits).
struct ClsSeenClasses;
struct ClsNamedReading {
  const ClsSeenClasses* seen;
  const UCOD* const* names;
  int32_t count;
  // False: the classes are compared without their tree costs (a second look at classes
  // whose roads the tree search overran).
  bool charged = true;
};
int32_t cls_classify_tables_named(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                                  const uint32_t* bits, int32_t h, int32_t w, const ClsNamedReading* only,
                                  GlyphResult* result);
int32_t cls_classify_tables_grey(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                                 const uint8_t* grey, int32_t h, int32_t w, GlyphResult* result);

// Services of the glyph classification that the table loop calls; the classification
// installs them. Defaults: a plain merge by score, no Cyrillic variants, no accent rows.
struct ClsTableServices {
  int32_t (*merge)(const GlyphResult* a, const GlyphResult* b, GlyphResult* out);
  int32_t (*add_variants)(GlyphResult* result, const UCOD* found, const UCOD* replacement);
  // First inked row below the glyph's upper gap, or -1 when unknown.
  int32_t (*accent_rows_bits)(const uint32_t* bits, int32_t h, int32_t w);
  int32_t (*accent_rows_grey)(const uint8_t* grey, int32_t h, int32_t w);
};
void cls_set_table_services(const ClsTableServices* services);
