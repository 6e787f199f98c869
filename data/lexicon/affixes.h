// Word forms of a spelling dictionary (a .dic list of stems with affix flags and its .aff
// affix file), for the lexicon generator: every stem and every form one suffix, one prefix,
// or a suffix and a prefix that allow each other make of it. Reads flag sets named by
// number (AF) and the flag kinds char, UTF-8, long and num; leaves out stems and forms that
// need a further affix (NEEDAFFIX), stand only inside compounds (ONLYINCOMPOUND), take part
// in a circumfix (CIRCUMFIX) or are forbidden (FORBIDDENWORD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace affixes {

// Decodes bytes of the given encoding into code points; undecodable bytes are skipped.
bool decode(const std::string& bytes, const std::string& enc, std::vector<uint32_t>* out);

// Calls emit(word, is_stem) for every stem and form, stems and their forms in dictionary
// order. Affixes adding more than max_add letters are not applied (a language whose affix
// classes make thousands of forms per stem is cut to its short endings, for every stem
// alike). False when the encoding is unknown.
bool expand(const std::string& dic, const std::string& aff, const std::string& enc, size_t max_add,
            const std::function<void(const std::vector<uint32_t>&, bool)>& emit);

}  // namespace affixes
