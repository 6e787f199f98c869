// Test and benchmark support of the lexicon search: attaches a lexicon file (bytes) to the
// language of a word-correction fixture as its only slot, with lexicon checking on, and
// builds words whose positions are elements made from descriptions.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/wordcorrect/testing/word_fixture.h"

namespace lexsearchtest {

// 0, or -1 when the file does not load. The file stays served on channel 25 until the
// next attach.
int32_t attach(wctest::WordFixture& f, const std::vector<uint8_t>& file);
// A word of positions, each an element description of the fixture kit ("a:10 o:20");
// the fixture's buffer, its elements' readings filled.
WordBuffer* word(wctest::WordFixture& f, const std::vector<std::string>& positions);
// The words of the candidate list, spelled through the current slot's decoder.
std::set<std::u16string> found(wctest::WordFixture& f, WordBuffer* b);
// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace lexsearchtest
