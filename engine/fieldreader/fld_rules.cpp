// The format rules of the nine field types and their shared steps. Each rule walks the
// item array once or twice, moving codes among the alternatives by three operations
// (take an alternative, keep only the choice, search an alternative of a kind); the
// searches over combinations (prefixes of type 1, maker codes of type 5) try every
// product of alternatives and keep the first cheapest one.
#include "engine/fieldreader/fld_rules.h"

#include <cstring>

namespace {

int32_t alt_count(const FieldItem& it) { return it.count < kFldMaxAlts ? (it.count > 0 ? it.count : 0) : kFldMaxAlts; }

bool is_blank(const FieldItem& it) { return it.code == kFldBlank; }

bool is_check_code(UCOD c) { return fld_is_digit(c) || c == 'X'; }

// Search an alternative of `kind` and take it; true when one was found.
bool take_kind(FieldItem* it, bool (*kind)(UCOD)) {
  const int32_t k = fld_find_alt(it, kind);
  if (k < 0) return false;
  fld_take_alt(it, k);
  return true;
}

void zero_to_capital_o(FieldItem* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i) fld_replace_code(&items[i], '0', 'O');
}

// Drops every alternative lower than 20 rows; an item that lost all becomes blank.
void drop_low_alts(FieldItem* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    FieldItem& it = items[i];
    const int32_t n = alt_count(it);
    bool lost = false;
    for (int32_t k = n - 1; k >= 0; --k) {
      if (it.alt_y1[k] - it.alt_y0[k] < 20) {
        fld_remove_alt(&it, k);
        lost = true;
      }
    }
    if (!lost) continue;
    const int32_t left = alt_count(it);
    for (int32_t k = left; k < kFldMaxAlts; ++k) {
      it.alt_code[k] = kFldBlank;
      it.alt_score[k] = kFldNoScore;
    }
    it.count = static_cast<int16_t>(left);
    if (left == 0) {
      it.code = kFldBlank;
      it.score = kFldNoScore;
    } else {
      it.code = it.alt_code[0];
      it.score = it.alt_score[0];
    }
  }
}

// A blank cell becomes the separator `mark` with score 0 and the rows of the item before.
void blanks_to_mark(FieldItem* items, int32_t count, UCOD mark) {
  for (int32_t i = 0; i < count; ++i) {
    FieldItem& it = items[i];
    if (!is_blank(it)) continue;
    it.code = mark;
    it.score = 0;
    it.count = 1;
    it.y0 = i > 0 ? items[i - 1].y0 : 0;
    it.y1 = i > 0 ? items[i - 1].y1 : 0;
    it.alt_code[0] = mark;
    it.alt_score[0] = 0;
    it.alt_mask[0] = it.mask_distance;
    it.alt_x0[0] = it.x0;
    it.alt_x1[0] = it.x1;
    it.alt_y0[0] = it.y0;
    it.alt_y1[0] = it.y1;
  }
}

}  // namespace

void fld_apply_rules(int32_t type, FieldItem* items, int32_t count, int32_t* check) {
  *check = kFldNoCheck;
  if (type < kFldTypeFirst || type > kFldTypeLast || count <= 0) return;
  // A short 'Ä' alternative reaches up 34 rows (its dots are taller than the letter).
  for (int32_t i = 0; i < count; ++i) {
    FieldItem& it = items[i];
    const int32_t n = alt_count(it);
    for (int32_t k = 0; k < n; ++k) {
      if (it.alt_code[k] != kFldAUml || it.alt_y1[k] - it.alt_y0[k] >= 34) continue;
      const int32_t y0 = it.alt_y1[k] - 34;
      it.alt_y0[k] = static_cast<int16_t>(y0 > 0 ? y0 : 0);
    }
    if (n > 0) it.y0 = it.alt_y0[0];
  }
  // A 'D' tied with a round digit or letter is read as the round one.
  for (int32_t i = 0; i < count; ++i) {
    FieldItem& it = items[i];
    if (alt_count(it) < 2 || it.alt_score[0] != it.alt_score[1] || it.alt_code[0] != 'D') continue;
    const UCOD c1 = it.alt_code[1];
    if (c1 != '0' && c1 != 'O' && c1 != 'o') continue;
    it.alt_code[1] = it.alt_code[0];
    it.alt_code[0] = c1;
    it.code = c1;
  }
  switch (type) {
    case 1: *check = fld_rules_prefix(items, count); break;
    case 2:
    case 6: *check = fld_rules_letters(items, count); break;
    case 3: *check = fld_rules_alnum(items, count); break;
    case 4: *check = fld_rules_digit_groups(items, count); break;
    case 5: *check = fld_rules_checked_id(items, count); break;
    case 7:
    case 8: *check = fld_rules_code_and_name(items, count); break;
    default: *check = fld_rules_dotted(items, count); break;
  }
}

int32_t fld_rules_prefix(FieldItem* items, int32_t count) {
  int32_t sep = 0;
  while (sep < count && !is_blank(items[sep]) && items[sep].code != '-') ++sep;
  const int32_t n = sep;
  if (sep == count || n > 3) return kFldCheckFailed;
  items[sep].code = '-';
  int32_t second = sep + 1;
  while (second < count && (is_blank(items[second]) || items[second].code == '-')) ++second;
  if (second == count) return kFldCheckFailed;

  for (int32_t i = 0; i < n; ++i) {
    fld_replace_code(&items[i], '0', 'O');
    fld_replace_code(&items[i], kFldOUmlSmall, kFldOUml);
    fld_replace_code(&items[i], kFldUUmlSmall, kFldUUml);
  }
  int32_t value = 0;
  for (int32_t i = 0, mul = 1; i < n; ++i, mul *= 30) {
    const int32_t v = fld_prefix_letter_value(items[i].code);
    if (v <= 0) break;
    value += v * mul;
  }
  int32_t result = kFldCheckPassed;
  if (n > 0 && !fld_is_prefix(value)) {
    // The cheapest combination of alternatives that forms a listed prefix.
    int32_t best = 766, pick[3] = {-1, -1, -1};
    int32_t lim[3] = {1, 1, 1};
    for (int32_t i = 0; i < n; ++i) lim[i] = alt_count(items[i]);
    for (int32_t a = 0; a < lim[0]; ++a) {
      for (int32_t b = 0; b < lim[1]; ++b) {
        for (int32_t c = 0; c < lim[2]; ++c) {
          const int32_t ks[3] = {a, b, c};
          int32_t v = 0, cost = 0, mul = 1;
          bool ok = true;
          for (int32_t i = 0; i < n && ok; ++i, mul *= 30) {
            const int32_t lv = fld_prefix_letter_value(items[i].alt_code[ks[i]]);
            ok = lv > 0;
            v += lv * mul;
            cost += items[i].alt_score[ks[i]];
          }
          if (ok && cost < best && fld_is_prefix(v)) {
            best = cost;
            pick[0] = a, pick[1] = b, pick[2] = c;
          }
        }
      }
    }
    if (pick[0] >= 0) {
      for (int32_t i = 0; i < n; ++i) {
        fld_take_alt(&items[i], pick[i]);
        fld_keep_choice(&items[i]);
      }
    } else {
      result = kFldCheckFailed;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    if (fld_is_nonzero_digit(items[i].code)) take_kind(&items[i], fld_is_letter);
    fld_keep_choice(&items[i]);
  }
  for (int32_t i = second; i < second + 2 && i < count; ++i) fld_replace_code(&items[i], '0', 'O');
  if (fld_is_nonzero_digit(items[second].code)) take_kind(&items[second], fld_is_letter);
  fld_keep_choice(&items[second]);
  if (second == count - 1) return result;
  fld_keep_choice(&items[second + 1]);
  for (int32_t i = second + 2; i < count && !is_blank(items[i]); ++i) {
    if (fld_is_letter(items[i].code)) take_kind(&items[i], fld_is_digit);
    fld_keep_choice(&items[i]);
    if (fld_is_letter(items[i].code)) result = kFldCheckFailed;
  }
  return result;
}

int32_t fld_rules_letters(FieldItem* items, int32_t count) {
  zero_to_capital_o(items, count);
  fld_fix_case(items, count);
  return kFldNoCheck;
}

int32_t fld_rules_alnum(FieldItem* items, int32_t count) {
  auto letter_like = [](UCOD c) { return fld_is_letter(c) || c == '0'; };
  for (int32_t i = 1; i + 1 < count; ++i) {
    if (fld_is_nonzero_digit(items[i].code) && letter_like(items[i - 1].code) && letter_like(items[i + 1].code))
      take_kind(&items[i], fld_is_letter);
  }
  zero_to_capital_o(items, count);
  fld_fix_case(items, count);
  fld_add_umlaut_alts(items, count);
  return kFldCheckPassed;
}

int32_t fld_rules_code_and_name(FieldItem* items, int32_t count) {
  blanks_to_mark(items, count, '+');
  int32_t n = 0;
  while (n < count && items[n].code != '+') ++n;
  int32_t after = n;
  while (after < count && items[after].code == '+') ++after;
  if ((n != 4 && n != 5) || after == count) return kFldNoCheck;
  for (int32_t i = 0; i < n; ++i)
    if (fld_is_letter(items[i].code)) take_kind(&items[i], fld_is_digit);
  for (int32_t i = after; i < count; ++i) {
    fld_replace_code(&items[i], '0', 'O');
    if (fld_is_nonzero_digit(items[i].code)) take_kind(&items[i], fld_is_letter);
  }
  // The case and umlaut steps concern the name: on the code's digits the case step would
  // turn every '0' with a second alternative into 'O'.
  fld_fix_case(items + after, count - after);
  fld_add_umlaut_alts(items + after, count - after);
  return kFldNoCheck;
}

int32_t fld_rules_digit_groups(FieldItem* items, int32_t count) {
  drop_low_alts(items, count);
  // 6 characters, blanks, 4 characters, blanks, then 7 characters among the rest.
  int32_t i = 0;
  bool ok = true;
  const int32_t groups[2] = {6, 4};
  for (int32_t g = 0; g < 2 && ok; ++g) {
    int32_t run = 0;
    while (i < count && !is_blank(items[i])) ++run, ++i;
    int32_t gap = 0;
    while (i < count && is_blank(items[i])) ++gap, ++i;
    ok = run == groups[g] && gap > 0;
  }
  if (ok) {
    int32_t rest = 0;
    for (; i < count; ++i) rest += is_blank(items[i]) ? 0 : 1;
    ok = rest == 7;
  }
  for (int32_t k = 0; k < count; ++k)
    if (items[k].count > 1) items[k].count = 1;
  return ok ? kFldCheckPassed : kFldCheckFailed;
}

int32_t fld_rules_dotted(FieldItem* items, int32_t count) {
  blanks_to_mark(items, count, '.');
  return kFldNoCheck;
}

void fld_fix_case(FieldItem* items, int32_t count) {
  int32_t capitals = 0, smalls = 0;
  for (int32_t i = 0; i < count; ++i) {
    capitals += fld_is_capital(items[i].code) ? 1 : 0;
    smalls += fld_is_small(items[i].code) ? 1 : 0;
    const int32_t n = alt_count(items[i]);
    for (int32_t k = 0; k < n; ++k)
      if (items[i].alt_code[k] == '0') items[i].alt_code[k] = 'O';
  }
  if (capitals < smalls) return;
  for (int32_t i = 0; i < count; ++i) {
    FieldItem& it = items[i];
    fld_replace_code(&it, kFldOUmlSmall, kFldOUml);
    fld_replace_code(&it, kFldUUmlSmall, kFldUUml);
    if (alt_count(it) <= 1) continue;
    // Drop the small-letter alternatives, keeping the others in order; with none left
    // alternative 0 stays as it was.
    FieldItem kept = it;
    int32_t n = 0;
    for (int32_t k = 0; k < alt_count(it); ++k) {
      if (fld_is_small(it.alt_code[k])) continue;
      fld_copy_alt(&kept, n++, it, k);
    }
    if (n > 0) {
      it = kept;
      it.count = static_cast<int16_t>(n);
    } else {
      it.count = 1;
    }
    fld_take_alt(&it, 0);
  }
}

void fld_add_umlaut_alts(FieldItem* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    FieldItem& it = items[i];
    UCOD uml;
    switch (it.code) {
      case 'U': uml = kFldUUml; break;
      case 'O': uml = kFldOUml; break;
      case 'u': uml = kFldUUmlSmall; break;
      case 'o': uml = kFldOUmlSmall; break;
      default: continue;
    }
    const int32_t n = alt_count(it);
    if (n < 1) continue;  // no alternative 0 to copy from
    bool held = false;
    for (int32_t k = 1; k < n; ++k) held = held || it.alt_code[k] == uml;
    if (held) continue;
    const int32_t last = n < kFldMaxAlts ? n : kFldMaxAlts - 1;
    for (int32_t k = last; k > 1; --k) fld_copy_alt(&it, k, it, k - 1);
    fld_copy_alt(&it, 1, it, 0);
    it.alt_code[1] = uml;
    it.count = static_cast<int16_t>(n < kFldMaxAlts ? n + 1 : kFldMaxAlts);
  }
}

void fld_fix_maker_code(FieldItem* items, int32_t slack) {
  char s[4] = {static_cast<char>(items[0].code & 0xFF), static_cast<char>(items[1].code & 0xFF),
               static_cast<char>(items[2].code & 0xFF), 0};
  if (fld_is_maker_code(s)) {
    for (int32_t i = 0; i < 3; ++i) fld_keep_choice(&items[i]);
    return;
  }
  int32_t best = items[0].score + items[1].score + items[2].score + slack;
  int32_t pick[3] = {-1, -1, -1};
  for (int32_t a = 0; a < alt_count(items[0]); ++a) {
    for (int32_t b = 0; b < alt_count(items[1]); ++b) {
      for (int32_t c = 0; c < alt_count(items[2]); ++c) {
        const char t[4] = {static_cast<char>(items[0].alt_code[a] & 0xFF),
                           static_cast<char>(items[1].alt_code[b] & 0xFF),
                           static_cast<char>(items[2].alt_code[c] & 0xFF), 0};
        if (!fld_is_maker_code(t)) continue;
        const int32_t cost = items[0].alt_score[a] + items[1].alt_score[b] + items[2].alt_score[c];
        if (cost < best) {
          best = cost;
          pick[0] = a, pick[1] = b, pick[2] = c;
        }
      }
    }
  }
  if (pick[0] < 0) return;
  for (int32_t i = 0; i < 3; ++i) {
    fld_take_alt(&items[i], pick[i]);
    fld_keep_choice(&items[i]);
  }
}

void fld_finish_checked_id(FieldItem* items, int32_t count) {
  if (count > 9 && is_blank(items[count - 2])) {
    FieldItem& last = items[count - 1];
    last.code = kFldBlank;
    last.score = kFldNoScore;
    last.count = 0;
  }
  for (int32_t i = 0; i < count; ++i)
    if (items[i].count > 1) items[i].count = 1;
}

int32_t fld_rules_checked_id(FieldItem* items, int32_t count) {
  drop_low_alts(items, count);
  if (count < 10 || count > 32 || !is_blank(items[count - 2])) {
    fld_finish_checked_id(items, count);
    return kFldCheckFailed;
  }
  int32_t chars = 0;
  while (chars < count - 2 && !is_blank(items[chars])) ++chars;
  bool shape = chars >= 1 && chars <= 17;
  for (int32_t i = chars; i < count - 1 && shape; ++i) shape = is_blank(items[i]);
  FieldItem& check_item = items[count - 1];
  if (shape && !is_check_code(check_item.code)) {
    shape = take_kind(&check_item, is_check_code);
    if (shape) fld_keep_choice(&check_item);
  }
  if (!shape) {
    fld_finish_checked_id(items, count);
    return kFldCheckFailed;
  }
  if (chars == 17) {
    auto alt_is = [](const FieldItem& it, int32_t k, UCOD c) { return k < alt_count(it) && it.alt_code[k] == c; };
    const bool wvw = (alt_is(items[0], 0, 'W') || alt_is(items[0], 1, 'W')) && alt_is(items[1], 0, 'V') &&
                     (alt_is(items[2], 0, 'W') || alt_is(items[2], 1, 'W'));
    fld_fix_maker_code(items, wvw ? 64 : 24);
    for (int32_t i = 12; i < 17; ++i) {
      if (fld_is_capital(items[i].code) && take_kind(&items[i], fld_is_digit)) fld_keep_choice(&items[i]);
    }
  }
  char s[18];
  for (int32_t i = 0; i < chars; ++i) s[i] = static_cast<char>(items[i].code & 0xFF);
  s[chars] = 0;
  if (chars == 17) {
    static const char* const kZMakers[] = {"WVW", "WV1", "WV2", "WV3", "WAU"};
    static const int32_t kZPlaces[] = {3, 4, 5, 8};
    bool z_maker = false;
    for (const char* m : kZMakers) z_maker = z_maker || std::strncmp(s, m, 3) == 0;
    if (z_maker) {
      for (const int32_t i : kZPlaces) {
        FieldItem& it = items[i];
        if (alt_count(it) < 2 || (it.alt_code[0] != '7' && it.alt_code[0] != '2') || it.alt_code[1] != 'Z') continue;
        fld_take_alt(&it, 1);
        if (it.code == 'Z') it.count = 1;
        s[i] = static_cast<char>(it.code & 0xFF);
      }
    }
  }
  const char read = static_cast<char>(check_item.code & 0xFF);
  if (fld_check_char(s) == read) {
    fld_finish_checked_id(items, count);
    return kFldCheckPassed;
  }
  // One substitution by alternative 1 that repairs the check, the cheapest first.
  int32_t base = 0;
  for (int32_t i = 0; i < chars; ++i) base += items[i].alt_score[0];
  int32_t best = -1, best_cost = 0;
  for (int32_t i = 0; i < chars; ++i) {
    if (alt_count(items[i]) < 2) continue;
    const char was = s[i];
    s[i] = static_cast<char>(items[i].alt_code[1] & 0xFF);
    if (fld_check_char(s) == read) {
      const int32_t cost = base - items[i].alt_score[0] + items[i].alt_score[1];
      if (best < 0 || cost < best_cost) best = i, best_cost = cost;
    }
    s[i] = was;
  }
  if (best >= 0) fld_take_alt(&items[best], 1);
  fld_finish_checked_id(items, count);
  return kFldCheckFailed;
}
