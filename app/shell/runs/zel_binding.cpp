// The engine table bound to zelcore.dll through its import libraries: the program links the
// by-ordinal import library first, so that the five entries it names bind by number, and the
// named one for the rest.
#include "app/shell/runs/zel_binding.h"

namespace {
const ZelTable kLinked = {
    get_zel_version,       zel6_init,        zel6_upset,          set_param,        set_external_func,
    set_zel_language,      do_ocr_separ,     do_zones,            zel_new_shapes,   zel_load_shapes,
    zel_save_shapes,       zel_rotate_zones, zel6_prep_coords,    zel6_free_coords, zel6_read_one,
    zel6_read_coordinates, zel7_free_coords, zel7_read_one,       zel7_read_coordinates,
    zel7_read_nbr_alternatives, zel7_read_alternative,
};
}  // namespace

const ZelTable* g_zel = &kLinked;
EngineInstance* g_engine = nullptr;

const ZelTable& zel_linked_table() { return kLinked; }
void zel_use_table(const ZelTable* table) { g_zel = table ? table : &kLinked; }
