// Lookup in the generated double-byte tables.
#include "app/output/wide_code_pages.h"

#include <algorithm>

namespace {

// Finds a page by a linear scan, then a character by binary search over that page's pairs, which
// must therefore stay sorted by unicode.
const WideCodePage* page_of(int32_t code_page) {
  for (const WideCodePage& p : kWideCodePages)
    if (p.code_page == code_page) return &p;
  return nullptr;
}

}  // namespace

bool exp_has_wide_table(int32_t code_page) { return page_of(code_page) != nullptr; }

uint16_t exp_unicode_to_wide(int32_t code_page, uint16_t unit) {
  const WideCodePage* p = page_of(code_page);
  if (!p) return 0;
  const WideCodePair* end = p->pairs + p->count;
  const WideCodePair* it =
      std::lower_bound(p->pairs, end, unit, [](const WideCodePair& a, uint16_t u) { return a.unicode < u; });
  // The search stops at the first pair not below unit, which may be a larger character or the end.
  return it != end && it->unicode == unit ? it->code : 0;
}
