// Accent composition: the accent type a mark's reading stands for, the accented letter
// of a base letter for that type, and the shape penalty of a mark ill-suited to its type.
#pragma once
#include <cstdint>

#include "engine/classifier/repertoire.h"
#include "engine/base/engine_types.h"

// Types 0 to 10 are the Latin accents and the tonos; 11 is the Greek dialytika with tonos,
// read from the mark "*".
constexpr int32_t kAccentTypes = 12;

int32_t cls_accent_type(const UCOD* mark, int32_t* type);
int32_t cls_accent_compose(UCOD base, int32_t type, UCOD* out);
int32_t cls_pair_lookup(UCOD code, const CodePair* table, int32_t count, UCOD* out);
int32_t cls_accent_shape_penalty(int32_t type, int32_t h, int32_t w);

// The composition table of one type and its pair count; null for a bad type.
const CodePair* cls_diacritic_table(int32_t type, int32_t* count);
