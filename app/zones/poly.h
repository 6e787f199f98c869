// Orthogonal polygons: the outline form of every zone and the geometry the zone table, the
// rule check, the editor and the layout reader rely on.
//
// An outline of n coordinates (n even, at least 4) alternates x and y values: vertex 2k is
// (c[2k], c[2k+1]) and vertex 2k+1 is (c[2k+2], c[2k+1]), c[n] read as c[0]. Edge i joins
// vertex i and i+1 and is the triple (c[i], c[i+1], c[i+2]) modulo n: even edges are
// horizontal, odd edges vertical. A rectangle is x0, y0, x1, y1. Page y grows downwards.
//
// Every operation works on caller-owned 16-bit arrays and keeps no state. Positions along an
// edge are judged at the exact middle of each piece between crossings (coordinates doubled),
// so a one-pixel piece is never mistaken for its end point; a piece of length 0 (an edge
// that only touches another at one point) says nothing. A shared side is thus contact, a
// shared corner is not. The union walks the boundary of both outlines on the grid of their
// own coordinates (a cell is in the union when its middle is inside either outline) and
// keeps the outer boundary.
#pragma once
#include <cstdint>

// Longest outline any caller builds: the editor's vertex scratch.
constexpr int32_t kPolyMaxCoords = 2048;

// Position codes of a point.
enum : int32_t { kPolyOutside = 0, kPolyInside = 1, kPolyOnEdge = 2, kPolyOnVertex = 3 };
// Inclusion relation of outline A to outline B.
enum : int32_t { kRelDisjoint = 0, kRelEqual = 1, kRelBInA = 2, kRelAInB = 3, kRelOverlap = 4 };

// Gives the outline the canonical orientation: its topmost horizontal edge (first in list
// order on ties) runs towards larger x, clockwise on the page. 1 when reversed, else 0.
int32_t poly_orient(int16_t* c, int32_t n);

// Removes zero-length edges in place (their two neighbours become one edge). Returns the
// number of coordinates removed; a rectangle with a zero-length edge returns 4.
int32_t poly_simplify(int16_t* c, int32_t n);

// -1 when two non-adjacent edges cross or touch, else 0.
int32_t poly_self_intersects(const int16_t* c, int32_t n);

// Position code of the point (x, y).
int32_t poly_point_position(int32_t x, int32_t y, const int16_t* c, int32_t n);

// The coordinates at which the edge (from, fixed, to) meets the outline's perpendicular edges
// (ends inclusive), sorted along the edge; `result` needs room for n / 2 values. Horizontal 1:
// (from, fixed)-(to, fixed); 0: (fixed, from)-(fixed, to). Returns their number.
int32_t poly_edge_crossings(const int16_t* c, int32_t n, int32_t from, int32_t fixed, int32_t to,
                            int32_t horizontal, int16_t* result);

// 0 when the edge lies outside the outline, 1 when inside or on it, 2 when it crosses it.
int32_t poly_edge_position(int32_t from, int32_t fixed, int32_t to, const int16_t* c, int32_t n,
                           int32_t horizontal);

// Inclusion relation of A to B (kRel*).
int32_t poly_inclusion(const int16_t* a, int32_t na, const int16_t* b, int32_t nb);

// Number of crossings of the edge with the outline's perpendicular edges; the one nearest to
// the edge's start (first in list order on ties) in (x, y) and its edge index. None: 0, with
// the along-edge output -1.
int32_t poly_nearest_crossing(const int16_t* c, int32_t n, int32_t from, int32_t fixed, int32_t to,
                              int32_t horizontal, int32_t* x, int32_t* y, int32_t* edge);

// Union of two overlapping outlines (sharing area or a side) into `out`: its outer boundary,
// canonical, starting at the top-left. Returns the coordinate count; -1 when an input has
// fewer than 4 coordinates or the count would reach `capacity`; -2 when the two make no
// single region (disjoint, or joined only at corners) or its outer boundary touches itself.
int32_t poly_fuse(const int16_t* a, int32_t na, const int16_t* b, int32_t nb, int16_t* out,
                  int32_t capacity);

// Area profile along one axis (1: y values, 0: x values): `work` (room for n pairs) receives
// for each sorted value its coordinate and the area up to the next value, in units of 1024
// square pixels. Returns the total area in those units; 0 for n below 4.
int32_t poly_area_profile(const int16_t* c, int32_t n, int32_t* work, int32_t axis);

// A point inside the outline to hang its reading-order label on; -1 for an odd count or one
// below 2, else 0.
int32_t poly_label_point(const int16_t* c, int32_t n, int32_t* x, int32_t* y);
