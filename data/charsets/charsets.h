// The characters a recognition run may return, per language: the alphabet of the language,
// digits, ASCII punctuation and the signs common in print of every language (guillemets,
// degree, paragraph, currency, fractions). A host hands the list to the engine as its
// character filter before reading a page, so that letters foreign to the page's language are
// never returned (a touching "fi" cannot come back as an "ñ" on an English page) while the
// language's own letters and signs are.
#pragma once
#include <cstdint>
#include <vector>

namespace charsets {

// The zero-terminated list of 16-bit character codes for an engine language number, each code
// once and below 1280 (the euro sign as 8364). Empty for a language without a list of its own
// (the host then keeps the engine's default filter).
std::vector<uint16_t> language_charset(int32_t language);

}  // namespace charsets
