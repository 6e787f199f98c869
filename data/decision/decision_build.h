// Builder of the decision data (37,520 bytes, big-endian): character tables from the
// Unicode character database limited to the engine's repertoire (the codes the classifier
// names, plus the stroke, euro and internal Greek and Cyrillic codes), shape and height
// classes from per-letter shape rules, the language tables, parameter blocks and
// alternative sets as the format fixes them, and look-alike variant entries authored from
// the shapes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds the data from UnicodeData.txt at the given path; empty (and a message in *error)
// when the file cannot be read.
std::vector<uint8_t> decision_build(const std::string& unicode_data, std::string* error);
