// Language extent tables of the classifier data trailer and the size checks built on
// them.
//
// A trailer holds T tables of 1280 bytes: six general tables (mark positions of the
// accent split), then three per language group, each indexed by UCOD code, signed bytes:
//   row 0  upper extent: how far the character reaches above the base line
//   row 1  lower extent: how far it reaches below the base line
//   row 2  width: its advance width; 0 means the code is absent from the group
// The classifier reads the three rows as extents; the decision stage reads row 0 as the
// height (top class), row 1 as the bottom class and row 2 as presence (non-zero width).
#pragma once
#include <cstdint>

#include "engine/classifier/classdata.h"
#include "engine/base/engine_types.h"

constexpr int32_t kExtentUpper = 0, kExtentLower = 1, kExtentWidth = 2;

int32_t cd_read_trailer(ClassifierData* d, CdReader* r, CdReadFn read);
int32_t cd_language_count(const ClassifierData* d, int32_t* out);
const int8_t* cd_language_tables(const ClassifierData* d, int32_t group);

int32_t cs_group_pair_distance(const ClassifierData* d, int32_t group, const UCOD* a, const UCOD* b,
                               int32_t scale, int32_t top, int32_t bottom, int32_t* sum_error,
                               int32_t* diff_error);
int32_t cs_pair_distance(const ClassifierData* d, const UCOD* a, const UCOD* b, int32_t scale,
                         int32_t top, int32_t bottom, int32_t* out);
int32_t cs_word_distance(const ClassifierData* d, int32_t twin_a, int32_t twin_b, UCOD* a, UCOD* b,
                         int32_t scale, int32_t top, int32_t bottom, int32_t* out);
int32_t cs_text_aspect(const ClassifierData* d, int32_t group, const UCOD* s, int32_t* ratio);
int32_t cs_aspect_penalty(const ClassifierData* d, UCOD* s, int32_t resolution, int32_t flag,
                          int32_t height, int32_t width, int32_t* out);
int32_t cs_group_size_error(const ClassifierData* d, int32_t group, const UCOD* s,
                            int32_t resolution, int32_t width_mode, int32_t height, int32_t width,
                            int32_t* out);
int32_t cs_size_penalty(const ClassifierData* d, const UCOD* s, int32_t resolution,
                        int32_t width_mode, int32_t height, int32_t width, int32_t* out);
