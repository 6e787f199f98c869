// The pictures the outside converter asks for while it writes a document: a graphic zone
// given by its outline, the whole page, or a zone of the zone table by index. The outline's
// horizontal edges are traced into an orthogonal polygon; the polygon is cut out of the
// page's bitmap with white outside it and handed back as JPEG (grey and colour), a 1-bit
// PNG (bilevel zones for HTML), or bilevel rows stored bottom-up in rows of a multiple of 4
// bytes, 1 black, optionally Group 4 coded. One picture lives at a time: every callback
// first releases the one before, and isave_free_picture releases the last.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/imaging/imaging_region.h"

// Picture types handed back.
constexpr int32_t kPictureBilevel = 0;  // bottom-up 1-bit rows, or their Group 4 code
constexpr int32_t kPictureJpeg = 3;
constexpr int32_t kPicturePng1 = 4;     // the kit's format 2

// One edge of a zone outline as the converter gives it: the two end columns of a
// horizontal edge, in either order, and its row.
struct OutlineEdge {
  int16_t x_a, x_b, row;
};

// Traces `count` edges into a closed polygon of 2 count + 1 points: 0, or -1 for fewer than
// two edges or edges that do not chain into one path.
int32_t isave_trace_outline(int32_t count, const OutlineEdge* edges, std::vector<KitPoint>* polygon);

int32_t isave_zone_picture(void* context, int32_t count, const OutlineEdge* edges, int32_t* type,
                           const uint8_t** data, uint32_t* size, int32_t* height, int32_t* width);
int32_t isave_zone_picture_pdf(void* context, int32_t count, const OutlineEdge* edges, int32_t* type,
                               const uint8_t** data, uint32_t* size, int32_t* height, int32_t* width);
int32_t isave_page_picture(void* context, int32_t* type, const uint8_t** data, uint32_t* size, int32_t* height,
                           int32_t* width);
int32_t isave_zone_picture_by_index(void* context, int32_t index, int32_t* type, const uint8_t** data,
                                    uint32_t* size, int32_t* height, int32_t* width);
int32_t isave_polygon_picture(int32_t count, const KitPoint* points, int32_t* type, const uint8_t** data,
                              uint32_t* size, int32_t* height, int32_t* width, bool group4);
void isave_free_picture();
