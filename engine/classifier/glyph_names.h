// Glyph names of the classifier data: up to four ASCII characters naming the character,
// ligature or touching pair a reference glyph shows. Letters outside ASCII are written
// as mnemonics: "\" and a letter for Latin-1, "^" and two characters for other accented
// Latin letters, "`" and two for Cyrillic, "/" and two for Greek.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// Longest result of one name: four one-character parts and the terminating 0.
constexpr int32_t kGlyphNameMaxCodes = 4;

// Parses a zero-terminated name into a zero-terminated UCOD string (out holds at least
// kGlyphNameMaxCodes + 1 codes). 0, or -1 when a part of the name matches no rule.
int32_t cd_parse_glyph_name(const char* name, UCOD* out);

// The name of a code as the parser reads it back to that code alone, for writers of
// classifier data: at most 4 characters and a 0 in out (5 bytes). -1 when the code has
// no name of its own.
int32_t cd_glyph_name_of(UCOD code, char* out);
