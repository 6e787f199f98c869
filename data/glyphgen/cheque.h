// The drawn faces of the cheque fonts, which no font package holds: the 14 characters of
// E13B drawn as blocks on its design grid of 0.013-inch units (digits 9 units high), and
// the 15 characters of CMC7 drawn as 7 vertical strokes parted by 2 wide and 4 narrow
// gaps, each stroke inked where the character's outline crosses it. A face is named
// "drawn:<font>:<ink spread>:<width>" (spread in 1/100 unit added on every side of a
// block, width in per cent), so that training and held-out faces can differ in print
// weight and width like the output of different printers. The symbols are named by
// letters: E13B transit A, amount B, on-us C, dash D; CMC7 the five symbols A to E.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace glyphgen {

// True for a drawn face's name (whether or not the face exists).
bool is_drawn_face(const std::string& path);
// The codes a drawn face holds; empty for an unknown face.
std::vector<uint16_t> drawn_codes(const std::string& path);
// Coverage (0 white .. 255 black) of a drawn character whose nominal height (E13B digit,
// CMC7 character) is `pixel_size` pixels: rows x width bytes, `top` the rows above the
// base line. False for an unknown face or code.
bool draw_glyph(const std::string& path, uint16_t code, int32_t pixel_size, std::vector<uint8_t>* coverage,
                int32_t* rows, int32_t* width, int32_t* top);

}  // namespace glyphgen
