// Fixtures of the legacy writers' tests: the fixed headers and the first half of "ebcdt500"
// as the format tables give them, a resource finder that serves the headers from them (and the
// code tables from the build's generated files), and pseudo-code text written as ASCII.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace outtest {

// The full bytes of HEADER resource 141-146 (141 and 143 as far as they are written).
std::vector<uint8_t> header_fixture(int resource);
// The first half of "ebcdt500".
std::vector<uint8_t> ebcdic_fixture();

// The default host's resources: "HEADER" "#141".."#146" from the fixtures, "CVT" from the
// generated tables.
void use_legacy_resources();

// Pseudo code of an ASCII text: letters, digits and punctuation their codes, ' ' 254, '\n' 0,
// '~' in place of a hyphen that ends a soft line (250), '|' the end mark 252.
std::vector<uint8_t> pc(const std::string& text);
// ASCII of pseudo code (the inverse of pc for characters, spaces and line ends).
std::string ascii(const std::vector<uint8_t>& code);

// Formatted text written readably: pc() of the text with {J} {R} the paragraph brackets, {Ln}
// {Wn} {wn} {&n} the indent, right-margin, width and zone escapes, and a tab the cell separator;
// show() writes formatted text back the same way.
std::vector<uint8_t> fmt(const std::string& text);
std::string show(const std::vector<uint8_t>& code);

}  // namespace outtest
