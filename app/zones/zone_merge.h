// Merging a new or changed outline into the zones of its type, shared by the editing
// operations and the layout reader: the relations to the zones of the same type, the union
// with each one it overlaps, and the removal of the zones it swallowed.
#pragma once
#include <cstdint>

#include "app/zones/zone_table.h"

// Makes a read or imported outline ready for the rule check: every zero-length edge removed
// (an edge turning back through one, a spike, is no crossing to the self-crossing test) and
// the canonical orientation given. Returns the new count (below 4: empty).
int32_t zed_prepare_outline(int16_t* c, int32_t n);

// Relation (poly_inclusion of the outline to each zone) for the zones of `type` other than
// `excluded`; -1 for the rest.
void zed_same_type_relations(const int16_t* c, int32_t n, int32_t type, int32_t excluded, int8_t* rel);

// Fuses the outline (room for kPolyMaxCoords) in table order with every zone of relation 4.
// Each fusion sets *order to -1 when it was not 0, else to the fused zone's order. A union
// keeps only its outer boundary, so it may close round further zones of its type: the
// relations are taken again after each round of fusions (zones of `type` other than
// `excluded`) until nothing more is fused, and `rel` ends marking every zone the outline holds
// (2) or swallowed (4). -1 when a fusion fails or the result would not fit the vertex pool
// once those zones (and the zone `replaced`, when not -1) are gone; the outline is then left
// as it was.
int32_t zed_fuse_same_type(int16_t* c, int32_t* n, int8_t* rel, int32_t type, int32_t excluded, int32_t replaced,
                           int32_t* order);

// Deletes every zone of relation 2 or 4, the last first; with clear_orders, every order
// number is cleared first when one of them was numbered.
void zed_delete_merged(void* window, const int8_t* rel, bool clear_orders);

// The release step of a move: each zone carrying `mark` is dropped when it now lies inside or
// equals another of its type, else merged with the zones of its type it overlaps or holds and,
// when fused, replaced by the union (order numbers cleared, selected). -1 when a fusion fails.
int32_t zed_merge_marked(void* window, uint16_t mark);
