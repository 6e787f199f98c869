// Dense graphic zones (see dense_zones.h).
#include "engine/pageanalysis/dense_zones.h"

int32_t az_split_text_zones(const LayoutContext*, int32_t, const BitImage*, RecordPool*, RecordPool*, RecordPool*,
                            RecordPool*, RecordPool*) {
  return 0;
}
