// Colour-table arithmetic of a device-independent bitmap header, read field by field from its
// bytes: the 12-byte core header (bit count at offset 10, three bytes per table entry) and the
// info header of 40 bytes or more (bit count at offset 14, used-colours field at offset 32,
// four bytes per entry). Shared by the picture painter and its native tests.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kDibCoreHeaderSize = 12, kDibInfoHeaderSize = 40;

// Entries of the colour table: the used-colours field when an info header has one, else 2, 16
// or 256 for 1, 4 or 8 bits per pixel, else 0. 0 for a header too short to hold its fields.
uint32_t dib_colour_count(const uint8_t* header, size_t size);
// Bytes of the colour table: entries times 3 for the core header, times 4 for an info header.
uint32_t dib_palette_size(const uint8_t* header, size_t size);
// The table entry i as 0x00RRGGBB (the table stores blue, green, red).
uint32_t dib_table_rgb(const uint8_t* header, size_t size, uint32_t i);
