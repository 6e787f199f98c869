#include "engine/frame/seams.h"

#include "engine/frame/afe_driver.h"
#include "engine/classifier/classdata.h"
#include "engine/decision/dec_state.h"
#include "engine/bits/binarize.h"
#include "engine/bits/bitimage.h"
#include "engine/pagerun/dec_control.h"
#include "engine/zonereader/bank_entries.h"
#include "engine/banks/bank_set.h"
#include "engine/zonereader/zr_zones.h"

namespace {

// The real zone reader, page analysis, classifier data and glyph banks wherever they exist. Constant,
// so the table is ready before any code of the library runs.
constexpr RunSeams kDefaults = {
    zr_read_zones,
    zr_line_breaks_to_next,
    eng_recognize_asian,
    res_char_asian_alt_count_of,
    res_char_asian_alternative_of,
    dec_control,
    bin_make_page_bitmap,
    bm_despeckle,
    cd_apply_char_filter,
    cd_lock,
    cd_unlock,
    bank_open_page,
    bank_close_page,
    bank_set_current,
    bank_class_alt_count,
    bank_class_alt,
    bank_add_second_bank,
    bank_lock_banks,
    bank_unlock_banks,
    bank_split_class_chars,
};

RunSeams g_seams = kDefaults;

}  // namespace

RunSeams& run_seams() { return g_seams; }
const RunSeams& run_seams_defaults() { return kDefaults; }
void run_seams_reset() { g_seams = kDefaults; }
