// Readings of lattice paths: the texts of a path's readings (whole words, the readings of
// its pieces joined) live in a StringPool and the reading's start field holds the text's
// pool index; text unit i of the record holds the length of the left part of reading i
// (the text before the last piece joined). Joining scores each pair of readings with the
// word distance of the classifier's extent tables, which checks how well the two texts
// sit next to each other at the pieces' heights.
#pragma once
#include <cstdint>

#include "engine/zonereader/zr_cut.h"
#include "engine/zonereader/zr_string_pool.h"

struct ClassifierData;

constexpr int32_t kZrErrPoolFull = 1540;

// Moves every reading's text of a candidate into the pool (one-code texts mapped to their
// small Cyrillic or Greek form where the filter allows). 0, or -1 after 1540.
int32_t zr_path_take_readings(PieceCandidate* cand, StringPool* pool);
// Reading i of a candidate as the lattice joins it (at most kCandUnits - 1 codes; one code in
// its small Cyrillic, else Greek, form where allowed) into `out`; its length.
int32_t zr_joined_text(const PieceCandidate* cand, int32_t i, UCOD* out);
// The new path Q = path P (texts in `pool`, last piece `last`) extended by piece `next`;
// Q's texts go to `new_pool`. 0, or -1 after 373 or 1540.
int32_t zr_join_readings(const AllocatorTable* at, const ClassifierData* data, StringPool* pool,
                         StringPool* new_pool, const PieceCandidate* path, const PieceCandidate* last,
                         const PieceCandidate* next, PieceCandidate* out);
// Readings of two neighbouring candidates joined, with per-code geometry (`offset`: the
// right piece's start minus the left piece's end). 0, or -1 for a left text of 16 codes or
// more.
int32_t zr_join_readings_geometry(const AllocatorTable* at, const ClassifierData* data, const PieceCandidate* left,
                                  const PieceCandidate* right, PieceCandidate* out, int32_t offset);
// Reads an empty speck after the path's first reading as "." when it sits where a period
// would; a path without a reading (specks alone) leaves it a speck. 0.
int32_t zr_speck_as_period(const ClassifierData* data, const PieceCandidate* path, PieceCandidate* speck,
                           StringPool* pool);
// Copies the path's texts into `new_pool` for the copy `out`. 0, or -1 after 1540.
int32_t zr_copy_path_texts(const PieceCandidate* path, PieceCandidate* out, StringPool* pool, StringPool* new_pool);
