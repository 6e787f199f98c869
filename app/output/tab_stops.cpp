// Tab gaps, tab stops and neighbour tabs of one block (see tab_stops.h).
#include "app/output/tab_stops.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Box {
  int32_t x0, x1;
};

Box box_of(const LayoutWriter* w, uint16_t element) {
  uint16_t b[4] = {0, 0, 0, 0};
  if (w->io.read_coords) w->io.read_coords(w->user, element, b);
  return {b[0], b[2]};
}

// The widest of the line's ordinary word spaces: when at least two of its blank gaps lie
// within a band above the narrowest (a fifth of it, at least 4 pixels) and are no wider than
// six mean character widths, the widest of them; 0 otherwise. A justified line stretches every
// word space alike, so its spaces all fall in the band; a gap between columns stands above
// it. (Columns far apart at equal distances are not word spaces.)
int32_t word_space(const LayoutLine& l) {
  int32_t s = -1;
  for (int32_t i = 1; i < l.gap_count; ++i)
    if (l.after_blank[i] && (s < 0 || l.gap[i] < s)) s = l.gap[i];
  if (s < 0) return 0;
  const int32_t top = s + (s / 5 > 4 ? s / 5 : 4);
  int32_t in_band = 0, widest = 0;
  for (int32_t i = 1; i < l.gap_count; ++i) {
    if (!l.after_blank[i] || l.gap[i] > top) continue;
    ++in_band;
    if (l.gap[i] > widest) widest = l.gap[i];
  }
  return in_band >= 2 && widest <= 6 * l.mean_char_width ? widest : 0;
}

// Marks the wide blank gaps of one line: wider than the gap limit and, inside the line, more
// than twice its ordinary word spaces.
void mark_tab_gaps(LayoutLine* l) {
  const int32_t t = tab_gap_limit(*l);
  const int32_t space = 2 * word_space(*l);
  l->tab_count = 0;
  for (int32_t i = 0; i < l->gap_count; ++i) {
    const bool tab = l->after_blank[i] && ((i > 0 && l->gap[i] > t && l->gap[i] > space) || (i == 0 && l->gap[i] >= t / 2));
    l->is_tab[i] = tab ? 1 : 0;
    l->tab_count = static_cast<int16_t>(l->tab_count + (tab ? 1 : 0));
  }
  if (l->tab_count > 0) l->flags |= kLineTabs;
}

class Stops {
 public:
  Stops(const LayoutWriter* w, LayoutBlock* b, TabGap* recs, int32_t n) : w_(w), b_(b), r_(recs), n_(n) {}

  void fill() {
    int32_t k = 0;
    uint16_t tol = 0;
    for (int32_t li = 0; li < lines_; ++li) {
      const LayoutLine& l = b_->lines[li];
      if (!(l.flags & kLineTabs)) continue;
      for (int32_t g = 0; g < l.gap_count; ++g) {
        if (!l.is_tab[g]) continue;
        int32_t end = l.gap_count - 1;
        for (int32_t j = g + 1; j < l.gap_count; ++j)
          if (l.is_tab[j]) {
            end = j - 1;
            break;
          }
        TabGap& r = r_[k];
        std::memset(&r, 0, sizeof(r));
        r.run_left = static_cast<uint16_t>(box_of(w_, l.element[g]).x0);
        r.run_right = static_cast<uint16_t>(box_of(w_, l.element[end]).x1);
        r.line = static_cast<uint16_t>(li);
        r.gap = static_cast<uint16_t>(g);
        r.own_number = static_cast<uint16_t>(k);
        r.tolerance = static_cast<uint16_t>(l.mean_char_width / 2);
        if (r.tolerance > tol) tol = r.tolerance;
        ++k;
      }
    }
    for (int32_t i = 0; i < n_; ++i) r_[i].tolerance = tol;
  }

  // Groups the records on one side; true when anyone joined a group.
  bool group(bool right) {
    bool any = false;
    for (int32_t i = 0; i < n_; ++i) {
      TabGap& r = r_[i];
      const int32_t at = edge(r, right), tol = r.tolerance;
      const int32_t lo = at - tol < 0 ? 0 : at - tol, hi = at + tol;
      const uint16_t number = grp(r, right) ? grp(r, right) : static_cast<uint16_t>(r.own_number + 1);
      bool joined = false;
      for (int32_t j = 0; j < n_; ++j) {
        TabGap& q = r_[j];
        if (j == i || grp(q, right) || edge(q, right) < lo || edge(q, right) > hi) continue;
        grp(q, right) = number;
        joined = true;
      }
      if (joined) {
        grp(r, right) = number;
        any = true;
      }
      for (int32_t j = 0; j < n_; ++j)
        if (grp(r_[j], right) == r.own_number + 1) edge(r_[j], right) = static_cast<uint16_t>(at);
    }
    return any;
  }

  void prune() {
    for (int32_t i = 0; i < n_; ++i) {
      TabGap& r = r_[i];
      if (!grouped(r)) continue;
      int32_t c = 0;
      for (int32_t j = 0; j < n_; ++j) c += r_[j].line == r.line && grouped(r_[j]) ? 1 : 0;
      if (c >= 5) continue;
      if (c <= 2 && r.gap == 0) {
        // An indented line start is no tab, but it stays in its left group as a witness of
        // the column (the text under a hanging tag).
        r.right_group = 0;
        unmark(&r);
        continue;
      }
      if (c <= 2) {
        // A column: a gap inside the line whose group holds gaps of two other lines or more.
        for (bool right : {true, false})
          if (!grp(r, right) || group_lines(grp(r, right), right, r.line) < 2) grp(r, right) = 0;
      } else {
        for (bool right : {true, false}) {
          if (!grp(r, right)) continue;
          const TabGap* m = nearest_member(r, right);
          const bool keep = m && (std::abs(m->line - r.line) <= 1 || line_groups_found(r.line, m->line, right));
          if (!keep) grp(r, right) = 0;
        }
      }
      if (!grouped(r)) unmark(&r);
    }
  }

  // Records left alone: a left stop at the following text, kept only for a wide gap.
  void lone() {
    for (int32_t i = 0; i < n_; ++i) {
      TabGap& r = r_[i];
      if (grouped(r) || (r.done & 1)) continue;
      LayoutLine& l = b_->lines[r.line];
      l.tab_x[r.gap] = r.run_left;
      l.tab_kind[r.gap] = 0;
      const int32_t wide = r.gap == 0 ? 0
          : box_of(w_, l.element[r.gap]).x0 - box_of(w_, l.element[r.gap - 1]).x1;
      if (r.gap == 0 || wide < 7 * l.mean_char_width) unmark(&r);
    }
  }

  void resolve() {
    for (;;) {
      int32_t best[2] = {0, 0}, most[2] = {0, 0};
      for (bool right : {false, true}) {
        for (int32_t g = 1; g <= n_; ++g) {
          int32_t members = 0;
          for (int32_t j = 0; j < n_; ++j) members += grp(r_[j], right) == g ? 1 : 0;
          if (members > most[right]) {
            most[right] = members;
            best[right] = g;
          }
        }
      }
      if (most[0] == 0 && most[1] == 0) return;
      const bool right = most[1] > most[0];
      const int32_t g = best[right];
      for (int32_t j = 0; j < n_; ++j) {
        TabGap& r = r_[j];
        if (grp(r, right) != g) continue;
        LayoutLine& l = b_->lines[r.line];
        l.tab_x[r.gap] = right ? r.run_right : r.run_left;
        l.tab_kind[r.gap] = right ? 1 : 0;
        if (!right && r.right_group) hand_on(r);
        r.left_group = r.right_group = 0;
      }
    }
  }

  void set_lines(int32_t lines) { lines_ = lines; }

 private:
  static uint16_t& grp(TabGap& r, bool right) { return right ? r.right_group : r.left_group; }
  static uint16_t grp(const TabGap& r, bool right) { return right ? r.right_group : r.left_group; }
  static uint16_t& edge(TabGap& r, bool right) { return right ? r.run_right : r.run_left; }
  static bool grouped(const TabGap& r) { return r.left_group || r.right_group; }

  const TabGap* nearest_member(const TabGap& r, bool right) const {
    const TabGap* m = nullptr;
    for (int32_t j = 0; j < n_; ++j) {
      const TabGap& q = r_[j];
      if (&q == &r || grp(q, right) != grp(r, right)) continue;
      if (!m || std::abs(q.line - r.line) < std::abs(m->line - r.line)) m = &q;
    }
    return m;
  }

  // Lines other than `line` that hold a gap of group g.
  int32_t group_lines(uint16_t g, bool right, int32_t line) const {
    int32_t count = 0, last = -1;
    for (int32_t j = 0; j < n_; ++j) {
      const TabGap& q = r_[j];
      if (grp(q, right) != g || q.line == line || q.line == last) continue;
      ++count;
      last = q.line;
    }
    return count;
  }

  // Whether every group (of one side) of the records of line a is found on line b.
  bool line_groups_found(int32_t a, int32_t b, bool right) const {
    for (int32_t i = 0; i < n_; ++i) {
      if (r_[i].line != a || !grp(r_[i], right)) continue;
      bool found = false;
      for (int32_t j = 0; j < n_ && !found; ++j) found = r_[j].line == b && grp(r_[j], right) == grp(r_[i], right);
      if (!found) return false;
    }
    return true;
  }

  // A left-stop member with a right group hands its run end to the next line's record at the
  // same start; a record farther right there ending at the same place loses its tab.
  void hand_on(const TabGap& r) {
    for (int32_t j = 0; j < n_; ++j) {
      TabGap& q = r_[j];
      if (q.line == r.line + 1 && q.run_left == r.run_left) q.run_right = r.run_right;
    }
    for (int32_t j = 0; j < n_; ++j) {
      TabGap& p = r_[j];
      if (p.line == r.line + 1 && p.run_left > r.run_left && p.run_right == r.run_right) {
        p.left_group = p.right_group = 0;
        unmark(&p);
      }
    }
  }

  void unmark(TabGap* r) {
    if (r->done & 1) return;
    LayoutLine& l = b_->lines[r->line];
    l.is_tab[r->gap] = 0;
    l.tab_count = static_cast<int16_t>(l.tab_count > 0 ? l.tab_count - 1 : 0);
    if (l.tab_count == 0) l.flags &= ~kLineTabs;
    r->done |= 1;
  }

  const LayoutWriter* w_;
  LayoutBlock* b_;
  TabGap* r_;
  int32_t n_;
  int32_t lines_ = 0;
};

void neighbour_tabs(LayoutBlock* b, int32_t lines) {
  auto tabbed = [&](int32_t i) {
    return i >= 0 && i < lines && (b->lines[i].flags & kLineTabs) && b->lines[i].tab_count > 1;
  };
  for (int32_t i = 0; i < lines; ++i) {
    LayoutLine& l = b->lines[i];
    if ((l.flags & kLineTabs) || !(l.flags & (kLineFarLeft | kLineFarLeftBlank)) || l.gap_count == 0) continue;
    if ((i >= 2 && tabbed(i - 1)) || tabbed(i + 1)) {
      l.flags |= kLineTabs;
      l.tab_count = 1;
      l.is_tab[0] = 1;
    }
  }
}

}  // namespace

int32_t tab_gap_limit(const LayoutLine& l) {
  int32_t a = l.mean_char_width;
  int32_t s = 0, g = 0, d = 0;
  bool blank = false, other = false;
  for (int32_t i = 1; i < l.gap_count; ++i) {
    const int32_t v = l.gap[i];
    if (l.after_blank[i]) {
      s = blank ? (v < s ? v : s) : v;
      g = blank ? (v > g ? v : g) : v;
      blank = true;
    } else {
      d = other ? (v > d ? v : d) : v;
      other = true;
    }
  }
  const int32_t f = blank ? s + s / 2 : a;
  if (g > 0 && f > 0 && g / f > 1) {
    if (a == 0) a = f + d;
  } else if (g > 0 && 2 * a >= g) {
    a = 2 * a;
  }
  if ((l.flags & kLinePitchMask) == kLineFixed) return l.mean_advance ? 3 * l.mean_advance : 3 * a;
  if (a > 0 && d / a > 2) d = 3 * a;
  return a + d;
}

void tab_find_stops(const LayoutWriter* w, LayoutBlock* b, int32_t lines) {
  int32_t n = 0;
  for (int32_t i = 0; i < lines; ++i) {
    LayoutLine& l = b->lines[i];
    if (l.chars == 0 || l.gap_count == 0) continue;
    mark_tab_gaps(&l);
    n += l.tab_count;
  }
  if (n > 0) {
    TabGap* recs = w->io.alloc ? static_cast<TabGap*>(w->io.alloc(static_cast<uint32_t>(sizeof(TabGap)) * n)) : nullptr;
    if (recs) {
      Stops st(w, b, recs, n);
      st.set_lines(lines);
      st.fill();
      const bool left = st.group(false);
      const bool right = st.group(true);
      if (!left && !right) {
        for (int32_t i = 0; i < lines; ++i) {
          b->lines[i].flags &= ~kLineTabs;
          b->lines[i].tab_count = 0;
        }
      } else {
        st.prune();
        st.lone();
        st.prune();
        st.resolve();
      }
      w->io.free(recs);
    }
  }
  neighbour_tabs(b, lines);
}
