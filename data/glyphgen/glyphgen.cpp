// Generator of the classifier data sets. Renders a set's repertoire from many font families
// and sizes, degrades the renderings like scans, brings every sample to the grids the
// classifier would try with the engine's own routing and normalisation code, keeps the
// samples that add something as reference glyphs (a pixel-distance cover first, then the
// images of fresh samples that the engine's classifier reads wrongly on a draft of the
// data), measures mark positions and extents for the trailer, and writes the file with
// the data writer.
//
//   glyphgen [--set <name>] [--probe-seed <n>] <out file>
//
// The Latin set when no name is given. A probe seed other than 0 draws other noise for the
// probe renderings: the same generator's data as another draw, to tell a change's effect
// from the spread of draws (bench/data_draws.py).
//
// The sets (repertoire, faces, naming) are listed in sets.cpp.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/classdata/classdata_writer.h"
#include "data/glyphgen/render.h"
#include "data/glyphgen/route.h"
#include "data/glyphgen/probe.h"
#include "data/glyphgen/profile.h"
#include "data/glyphgen/sets.h"
#include "engine/classifier/accent_split.h"
#include "engine/classifier/accents.h"
#include "engine/classifier/glyph_names.h"
#include "engine/classifier/glyph_planes.h"

namespace {

using glyphgen::Sample;

// Reference glyphs of one table, per name.
struct TableRefs {
  glyphgen::GridTable table;
  glyphgen::NameRefs refs;
  // The table whose classes these designs of the few-codes faces follow (-1: a table of its own).
  int32_t beside = -1;
};

using glyphgen::Candidates;

// A look whose samples count as clean renderings when references are chosen: no blur, no
// noise (a threshold or a shear alone keeps the print's own edges).
bool clean_look(const glyphgen::Degrade& d) { return !d.blur && !d.noise && !d.sigma && !d.grain; }

// References per name of the first cover, and at most in all.
constexpr size_t kCoverRefs = 32;
constexpr size_t kMaxRefs = 80;
// Classes of one table at most: the class tree numbers its nodes with 16 bits.
constexpr size_t kMaxClasses = 16000;
// References per name at most that the faces of a few designs (Font::only) add to a table,
// after the common faces' classes.
constexpr size_t kDesignRefs = 8;
// Rounds of probing the drafts; each round renders every kProbeShare-th probe sample.
constexpr int32_t kRounds = 3;
constexpr uint32_t kProbeShare = 3;
// The cheque fonts have a few names whose thin strokes break apart in many ways, and cost
// little to probe: more references a name, more rounds, every probe sample in each.
constexpr size_t kChequeRefScale = 4;
constexpr int32_t kChequeRounds = 6;

// Chooses up to kCoverRefs references per name that cover the name's training images: the first
// image, then again and again the image farthest from every reference chosen so far, until
// every image lies within a few pixels of one. The matcher records a class only within a
// fixed number of mismatches, so an uncovered shape would go unanswered. Clean images are
// covered first, so that a blurred or noisy outlier takes a place only when one is left.
// An image that more samples of another name gave (a smeared quote that is a period's dot)
// is left to that name.
void choose(TableRefs* t, const Candidates& cands, size_t cover_refs) {
  const int32_t near = glyphgen::near_distance(t->table);
  std::map<std::vector<uint32_t>, int32_t> most;  // image -> most samples of one name
  for (const auto& kv : cands)
    for (const auto& c : kv.second) {
      int32_t& m = most[c.first];
      if (c.second.count > m) m = c.second.count;
    }
  for (const auto& kv : cands) {
    std::vector<std::vector<uint32_t>> all;
    std::vector<bool> clean;
    for (const auto& c : kv.second)
      if (c.second.count >= most[c.first]) {
        all.push_back(c.first);
        clean.push_back(c.second.clean);
      }
    if (all.empty()) continue;
    std::vector<int32_t> gap(all.size(), 1 << 30);
    auto& list = t->refs[kv.first];
    size_t next = 0;
    while (next < all.size() && !clean[next]) ++next;
    if (next == all.size()) next = 0;
    bool any_clean = clean[next];
    while (list.size() < cover_refs) {
      list.push_back(all[next]);
      int32_t far = -1;
      for (size_t i = 0; i < all.size(); ++i) {
        const int32_t d = glyphgen::distance(all[i], list.back());
        if (d < gap[i]) gap[i] = d;
      }
      for (int32_t pass = any_clean ? 0 : 1; pass < 2 && far <= near; ++pass) {
        far = -1;
        for (size_t i = 0; i < all.size(); ++i)
          if ((pass == 1 || clean[i]) && gap[i] > far) {
            far = gap[i];
            next = i;
          }
        if (far <= near) any_clean = false;
      }
      if (far <= near) break;
    }
  }
}

std::string name_of(uint16_t code) {
  // The guillemets are written as the pairs they read as; the classifier turns them back.
  if (code == 171) return "<<";
  if (code == 187) return ">>";
  char n[8] = {};
  if (cd_glyph_name_of(code, n) != 0) return std::string();
  return n;
}

// Mark character of each accent type.
std::map<int32_t, uint16_t> mark_chars() {
  std::map<int32_t, uint16_t> out;
  for (const char* p = "'`^:~ov.-\"|*"; *p; ++p) {
    UCOD s[2] = {static_cast<UCOD>(*p), 0};
    int32_t type = -1;
    if (cls_accent_type(s, &type) == 0 && !out.count(type)) out[type] = static_cast<uint16_t>(*p);
  }
  return out;
}

struct Range {
  int32_t lo[3] = {127, 127, 127}, hi[3] = {-128, -128, -128};
  int32_t n = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string set_name = "latin";
  uint32_t probe_seed = 0;
  bool options_ok = true;
  while (argc >= 4 && argv[1][0] == '-' && argv[1][1] == '-') {
    const std::string option = argv[1], value = argv[2];
    char* end = nullptr;
    if (option == "--set") {
      set_name = value;
    } else if (option == "--probe-seed") {
      probe_seed = static_cast<uint32_t>(std::strtoul(value.c_str(), &end, 10));
      options_ok = options_ok && !value.empty() && *end == 0;
    } else {
      options_ok = false;
    }
    argv += 2;
    argc -= 2;
  }
  const glyphgen::DataSet* set = glyphgen::data_set(set_name);
  if (argc != 2 || !set || !options_ok) {
    std::fprintf(stderr, "usage: glyphgen [--set <name>] [--probe-seed <n>] <out file>\n");
    return 2;
  }
  // The training faces, then the form faces (true: digits and capitals only).
  std::vector<std::pair<glyphgen::Font, bool>> fonts;
  for (const glyphgen::Font& f : set->training) fonts.push_back({f, false});
  for (const glyphgen::Font& f : set->form_faces) fonts.push_back({f, true});
  if (set->training.empty()) {
    std::fprintf(stderr, "glyphgen: no training fonts installed\n");
    return 1;
  }
  std::vector<TableRefs> tables;
  const std::vector<glyphgen::GridTable>& layout = glyphgen::set_tables(*set);
  for (const glyphgen::GridTable& t : layout) tables.push_back({t, {}});
  std::vector<Candidates> cands(tables.size());
  const std::vector<uint16_t>& codes = set->repertoire;
  const std::map<int32_t, uint16_t> marks = mark_chars();
  int32_t tonos_type = -1;
  const UCOD tonos_mark[2] = {'|', 0};
  cls_accent_type(tonos_mark, &tonos_type);
  std::map<uint16_t, std::pair<int32_t, uint16_t>> accented;  // code -> (type, base)
  for (int32_t type = 0; type < kAccentTypes; ++type) {
    int32_t n = 0;
    const CodePair* pairs = cls_diacritic_table(type, &n);
    for (int32_t i = 0; pairs && i < n; ++i) accented[pairs[i].second] = {type, pairs[i].first};
  }
  // A letter descends in the italics when its italic lower extent exceeds that of all faces
  // by this much (1/100 em).
  constexpr int32_t kItalicDescent = 10;
  std::map<uint16_t, Range> positions;
  // Extents over every face, and the vertical extents over the true italics alone (their f
  // descends, unlike the upright f the median of all faces gives).
  std::map<uint16_t, std::vector<int32_t>> extents[3], italic_extents[2];
  bool italic_face = false;  // the face for_each_sample is drawing
  bool few_codes_face = false;  // it teaches a few designs alone (Font::only)
  bool bold_face = false;
  // The images of those faces: they stay out of the common cover, its extents and marks.
  std::vector<glyphgen::Design> designs;
  bool with_designs = true;  // the probe rounds leave those faces out
  const std::vector<glyphgen::Degrade> looks = {
      {128, 0, 0, 0, 1}, {80, 0, 0, 0, 2}, {190, 0, 0, 0, 3}, {128, 1, 0, 0, 4}, {100, 1, 20, 0, 5}, {150, 0, 0, 40, 6},
      // Blur, noise, a low threshold and a slight shear at once, as a worn scan shows them.
      {112, 1, 15, 25, 7},
  };
  // Every sample of the training faces at `sizes` in `looks` that `want` picks (by its
  // running number): its code, name, the sample and the look it was rendered with.
  auto for_each_sample = [&](const std::vector<int32_t>& sizes, const std::vector<glyphgen::Degrade>& looks,
                             auto&& want, auto&& visit) {
    glyphgen::Renderer r;
    uint32_t number = 0;
    for (const auto& [f, form_face] : fonts) {
      if ((!f.only.empty() && !with_designs) || !r.open(f.path, f.slant)) continue;
      italic_face = glyphgen::is_true_italic(f);
      few_codes_face = !f.only.empty();
      bold_face = glyphgen::is_bold(f);
      for (uint16_t code : codes) {
        if (form_face && !(code >= '0' && code <= '9') && !(code >= 'A' && code <= 'Z' && code != 'I')) continue;
        if (!f.only.empty() && std::find(f.only.begin(), f.only.end(), code) == f.only.end()) continue;
        const std::string name = name_of(glyphgen::shape_code(f, code));
        const uint16_t drawn = glyphgen::render_code(code);
        // A letter the data format has no name for (ΐ) still teaches its mark and the mark's
        // place; only its whole image goes unlearnt.
        if ((name.empty() && !accented.count(code)) || !r.has(drawn)) continue;
        for (int32_t size : sizes)
          for (const glyphgen::Degrade& d : looks) {
            Sample s;
            if (want(number++) && r.render(drawn, size, glyphgen::set_look(*set, d), &s) &&
                glyphgen::keeps_parts(*set, &r, drawn, size, s))
              visit(code, name, size, d, s, r);
          }
      }
    }
  };
  // The same for the touching pairs of the Latin set: the pair's codes, its name and the sample.
  const std::vector<std::vector<uint16_t>> pairs =
      set->name == "latin" ? glyphgen::latin_pairs() : std::vector<std::vector<uint16_t>>();
  auto for_each_pair = [&](const std::vector<int32_t>& sizes, const std::vector<glyphgen::Degrade>& looks,
                           auto&& want, auto&& visit) {
    glyphgen::Renderer r;
    uint32_t number = 0;
    for (const auto& [f, form_face] : fonts) {
      if (pairs.empty() || form_face || !f.only.empty() || !r.open(f.path, f.slant)) continue;
      for (const std::vector<uint16_t>& pair : pairs) {
        std::string name;
        for (uint16_t c : pair) name += name_of(c);
        for (int32_t size : sizes)
          for (const glyphgen::Degrade& d : looks) {
            // Only where the letters meet: pairs set apart are cut apart by the zone reader,
            // and their whole images would only compete with wide single letters.
            Sample s;
            bool joined = false;
            if (want(number++) && r.render_text(pair.data(), static_cast<int32_t>(pair.size()), size, d, &s, &joined) &&
                joined)
              visit(pair, name, size, d, s);
          }
      }
    }
  };
  // The mark of an accented sample as the accent split cuts it, with its name: the tonos
  // when the split leaves the dialytika of ΐ or ΰ on the base.
  auto mark_of = [&](uint16_t code, const Sample& s, glyphgen::Renderer* r, int32_t size, const glyphgen::Degrade& d,
                     glyphgen::MarkCut* cut, std::string* mark_name) {
    auto acc = accented.find(code);
    if (acc == accented.end() || !marks.count(acc->second.first)) return false;
    if (!glyphgen::cut_mark(s, cut)) return false;
    const bool tonos = glyphgen::split_leaves_dialytika(*set, r, code, size, d, s);
    *mark_name = name_of(marks.at(tonos ? tonos_type : acc->second.first));
    return true;
  };

  // The base of a sample as the accent split cuts it, routed, when the set names it by a
  // shape of its own (the dotless j of ј).
  auto base_of = [&](uint16_t code, const Sample& s, std::string* base_name) {
    std::vector<glyphgen::Routed> out;
    Sample base;
    const uint16_t b = glyphgen::split_base(*set, code);
    if (b && glyphgen::cut_base(s, &base)) {
      *base_name = name_of(b);
      out = glyphgen::route_sample(base, layout);
    }
    return out;
  };

  // Candidate references, extents and mark positions.
  int64_t samples = 0;
  for_each_sample(glyphgen::training_sizes(), looks, [](uint32_t) { return true; },
                  [&](uint16_t code, const std::string& name, int32_t size, const glyphgen::Degrade& d,
                      const Sample& s, glyphgen::Renderer& r) {
    const bool clean = clean_look(d);
    ++samples;
    if (few_codes_face) {
      // A design teaches the first grid it routes to alone, the main one: every glyph of its
      // proportions visits that grid too, and each further table of designs costs each glyph
      // routed to it a search and a match.
      const std::vector<glyphgen::Routed> routed = glyphgen::route_sample(s, layout);
      if (!routed.empty() && !name.empty()) designs.push_back({name, routed[0], clean, bold_face});
      return;
    }
    if (d.threshold == 128 && !d.blur && !d.noise && !d.shear) {
      // Extents for the trailer: in 1/100 em, for the cheque fonts in 1/300 inch (the size
      // is the nominal height).
      const int32_t unit = set->cheque ? set->nominal_height : 100;
      extents[0][code].push_back(unit * s.top / size);
      extents[1][code].push_back(unit * s.bottom / size);
      extents[2][code].push_back(unit * s.w / size);
      if (italic_face) {
        italic_extents[0][code].push_back(unit * s.top / size);
        italic_extents[1][code].push_back(unit * s.bottom / size);
      }
    }
    for (const glyphgen::Routed& g : glyphgen::route_sample(s, layout))
      if (!name.empty())
        glyphgen::offer(&cands[static_cast<size_t>(g.table)], tables[static_cast<size_t>(g.table)].table, name, g,
                        clean);
    std::string base_name;
    for (const glyphgen::Routed& g : base_of(code, s, &base_name))
      glyphgen::offer(&cands[static_cast<size_t>(g.table)], tables[static_cast<size_t>(g.table)].table, base_name, g,
                      clean);
    glyphgen::MarkCut cut;
    std::string mark_name;
    if (!mark_of(code, s, &r, size, d, &cut, &mark_name)) return;
    for (const glyphgen::Routed& g : glyphgen::route_mark(cut))
      glyphgen::offer(&cands[static_cast<size_t>(g.table)], tables[static_cast<size_t>(g.table)].table, mark_name, g,
                      clean);
    Range& rg = positions[code];
    const int32_t v[3] = {32 * cut.m0 / s.w, 32 * cut.m1 / s.w, 32 * (cut.m1 - cut.m0) / s.w};
    for (int32_t k = 0; k < 3; ++k) {
      if (v[k] < rg.lo[k]) rg.lo[k] = v[k];
      if (v[k] > rg.hi[k]) rg.hi[k] = v[k];
    }
    ++rg.n;
  });

  for_each_pair(glyphgen::training_sizes(), looks, [](uint32_t) { return true; },
                [&](const std::vector<uint16_t>&, const std::string& name, int32_t, const glyphgen::Degrade& d,
                    const Sample& s) {
    for (const glyphgen::Routed& g : glyphgen::route_sample(s, layout))
      glyphgen::offer(&cands[static_cast<size_t>(g.table)], tables[static_cast<size_t>(g.table)].table, name, g,
                      clean_look(d));
  });

  const size_t ref_scale = set->cheque ? kChequeRefScale : 1;
  for (size_t t = 0; t < tables.size(); ++t) choose(&tables[t], cands[t], kCoverRefs * ref_scale);
  // Trailer: mark positions (with a margin of 2/32), then one language group.
  classdata::File file;
  file.trailer.flag = set->cheque ? 1 : 0;
  std::array<int8_t, 1280> zero{};
  file.trailer.tables.assign(9, zero);
  auto put = [&](int32_t at, int32_t v) {
    if (v < -128) v = -128;
    if (v > 127) v = 127;
    file.trailer.tables[static_cast<size_t>(at / 1280)][static_cast<size_t>(at % 1280)] = static_cast<int8_t>(v);
  };
  for (int32_t code = 0; code < 1280; ++code) {
    auto it = positions.find(static_cast<uint16_t>(code));
    for (int32_t k = 0; k < 3; ++k) {
      const bool known = it != positions.end() && it->second.n > 0;
      put(6 * code + 2 * k, known ? it->second.lo[k] - 2 : -32);
      put(6 * code + 2 * k + 1, known ? it->second.hi[k] + 2 : 64);
    }
  }
  for (int32_t row = 0; row < 3; ++row)
    for (auto& kv : extents[row]) {
      int32_t m = glyphgen::median_extent(kv.second);
      if (row == 2 && m < 1) m = 1;
      put((6 + row) * 1280 + kv.first, m);
    }

  // The file of the references chosen so far; `log` prints each table's tree.
  int32_t refs = 0;
  auto write = [&](bool log, std::vector<uint8_t>* bytes, std::string* err) {
    // Sections: one per kind and extra value, each table's glyphs one after another, the
    // designs beside a table after the table's own.
    file.sections.clear();
    std::map<std::pair<int32_t, int32_t>, size_t> section_of_kind;
    refs = 0;
    for (size_t ti = 0; ti < tables.size(); ++ti) {
      const TableRefs& t = tables[ti];
      if (t.beside >= 0) continue;
      const std::pair<int32_t, int32_t> key(t.table.kind, t.table.extra);
      if (!section_of_kind.count(key)) {
        section_of_kind[key] = file.sections.size();
        classdata::Section s;
        s.pairs = set->pairs;
        s.kind_flags = static_cast<uint8_t>(t.table.kind);
        s.extra = static_cast<uint8_t>(t.table.extra);
        file.sections.push_back(s);
      }
      classdata::Section& s = file.sections[section_of_kind[key]];
      auto glyph = [&](const std::string& name, const std::vector<uint32_t>& rows) {
        classdata::Glyph g;
        g.name = name;
        g.height = t.table.height;
        g.width = t.table.width;
        const int32_t rb = (g.width + 7) / 8;
        g.rows.assign(static_cast<size_t>(rb * g.height), 0);
        for (int32_t y = 0; y < g.height; ++y)
          for (int32_t x = 0; x < g.width; ++x)
            if (rows[static_cast<size_t>(y)] & (0x80000000u >> x))
              g.rows[static_cast<size_t>(y * rb + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        return g;
      };
      auto put_refs = [&](const glyphgen::NameRefs& list) {
        for (const auto& kv : list)
          for (const auto& rows : kv.second) {
            s.glyphs.push_back(glyph(kv.first, rows));
            // A pair's second glyph is the mask of the pixels its mismatches count at: the
            // reference's core plane, as the loader derives it for a single glyph.
            if (s.pairs) {
              std::vector<uint32_t> core(rows.size(), 0);
              cls_plane_core(rows.data(), t.table.height, t.table.width, core.data());
              s.glyphs.push_back(glyph(kv.first, core));
            }
            ++refs;
          }
      };
      put_refs(t.refs);
      glyphgen::TreeStats st;
      classdata::Tree tree = glyphgen::class_tree(t.table, t.refs, cands[ti], &st);
      if (log)
        std::fprintf(stderr, "glyphgen: table kind %d %dx%d: %zu names, tree of %d nodes, depth %d, %d cells listed, %.1f on a class's road\n",
                     t.table.kind, t.table.height, t.table.width, t.refs.size(), st.nodes, st.depth, st.listed,
                     static_cast<double>(st.road) / std::max(1, (st.nodes + 1) / 2));
      // The designs' classes follow the table's own, and their tree joins the table's under a
      // new root: the table's classes, their numbers and their search stay as they were.
      for (size_t di = 0; di < tables.size(); ++di) {
        if (tables[di].beside != static_cast<int32_t>(ti)) continue;
        put_refs(tables[di].refs);
        glyphgen::TreeStats ds;
        tree = glyphgen::join_trees(tree, glyphgen::class_tree(t.table, tables[di].refs, cands[di], &ds));
        if (log)
          std::fprintf(stderr, "glyphgen:   and designs: %zu names, tree of %d nodes, depth %d, %d cells listed\n",
                       tables[di].refs.size(), ds.nodes, ds.depth, ds.listed);
      }
      s.trees.push_back(tree);
    }
    // A table needs two classes at least; drop sections left without glyphs.
    std::vector<classdata::Section> kept;
    for (auto& s : file.sections) {
      // Tables without glyphs have no tree either.
      std::vector<classdata::Tree> trees;
      for (auto& t : s.trees)
        if (!t.nodes.empty()) trees.push_back(t);
      s.trees = trees;
      if (s.glyphs.size() >= (s.pairs ? 4u : 2u)) kept.push_back(s);
    }
    file.sections = kept;
    *err = classdata::check_limits(file);
    return err->empty() && classdata::write_file(file, bytes, nullptr, err);
  };

  // Rounds of error-driven choice: the runtime classifies the probe samples on a draft of
  // the data, and each sample it reads wrongly gives its name its own images as further
  // references, unless another name gave the image more often or the name or table is
  // full. A pixel-distance cover cannot see which differences the matcher forgives.
  std::vector<uint8_t> bytes;
  std::string err;
  with_designs = false;
  for (int32_t round = 0; round < (set->cheque ? kChequeRounds : kRounds); ++round) {
    if (!write(false, &bytes, &err)) break;
    glyphgen::Draft draft(bytes, codes);
    if (!draft.loaded()) break;
    int32_t probed = 0, wrong = 0, added = 0;
    std::vector<size_t> classes(tables.size(), 0);
    for (size_t t = 0; t < tables.size(); ++t)
      for (const auto& kv : tables[t].refs) classes[t] += kv.second.size();
    // Fresh renderings of the training faces at sizes and with noise the references were
    // not taken from (a third of them per round); every one of them is training material
    // from now on.
    std::vector<glyphgen::Degrade> probe_looks = {{128, 1, 0, 0, 41}, {100, 1, 20, 0, 42}, {112, 1, 15, 25, 43}};
    for (glyphgen::Degrade& d : probe_looks) d.seed += 100 * static_cast<uint32_t>(round + 1) + probe_seed;
    const uint32_t share = set->cheque ? 1 : kProbeShare;
    auto want = [&](uint32_t n) { return (n * 2654435761u >> 9) % share == static_cast<uint32_t>(round) % share; };
    // A sample the draft reads wrongly gives its name its own images as references.
    auto add = [&](const std::string& n, const glyphgen::Routed& g) {
      if (n.empty()) return;
      const size_t t = static_cast<size_t>(g.table);
      auto& list = tables[t].refs[n];
      const glyphgen::Candidate& c = cands[t][n][g.rows];
      int32_t most = 0;
      for (const auto& kv : cands[t]) {
        auto o = kv.second.find(g.rows);
        if (o != kv.second.end() && o->second.count > most) most = o->second.count;
      }
      if (list.size() >= kMaxRefs * ref_scale || classes[t] >= kMaxClasses || c.count < most ||
          std::find(list.begin(), list.end(), g.rows) != list.end())
        return;
      list.push_back(g.rows);
      ++classes[t];
      ++added;
    };
    auto offer_all = [&](const std::string& n, const std::vector<glyphgen::Routed>& routed) {
      if (n.empty()) return;
      for (const glyphgen::Routed& g : routed)
        glyphgen::offer(&cands[static_cast<size_t>(g.table)], tables[static_cast<size_t>(g.table)].table, n, g,
                        false);
    };
    for_each_sample(glyphgen::probe_sizes(), probe_looks, want,
                    [&](uint16_t code, const std::string& name, int32_t size, const glyphgen::Degrade& d, const Sample& s,
                        glyphgen::Renderer& r) {
      ++probed;
      const std::vector<glyphgen::Routed> routed = glyphgen::route_sample(s, layout);
      glyphgen::MarkCut cut;
      std::string mark_name;
      std::vector<glyphgen::Routed> mark_routed;
      if (mark_of(code, s, &r, size, d, &cut, &mark_name)) mark_routed = glyphgen::route_mark(cut);
      std::string base_name;
      const std::vector<glyphgen::Routed> base_routed = base_of(code, s, &base_name);
      offer_all(name, routed);
      offer_all(base_name, base_routed);
      offer_all(mark_name, mark_routed);
      const GlyphClassRequest request = glyphgen::set_request(*set, size);
      const std::vector<uint16_t> answer = draft.answer(s, &request);
      if (glyphgen::reads_as(code, answer)) return;
      ++wrong;
      // An ordinal sign read as its letter showed no bar the matcher sees: brought to the
      // grid, its image is the letter's, which would teach the sign the letter's shape and
      // cost the letter its own worn images (a read as ª). Letters with a cedilla, an ogonek
      // or a stroke keep such images: withholding them cost those letters more than their
      // plain letters gained.
      const uint16_t letter = glyphgen::ordinal_letter(code);
      if (!letter || !glyphgen::reads_as(letter, answer))
        for (const glyphgen::Routed& g : routed) add(name, g);
      for (const glyphgen::Routed& g : mark_routed) add(mark_name, g);
      for (const glyphgen::Routed& g : base_routed) add(base_name, g);
    });
    for_each_pair(glyphgen::probe_sizes(), probe_looks, want,
                  [&](const std::vector<uint16_t>& pair, const std::string& name, int32_t size,
                      const glyphgen::Degrade&, const Sample& s) {
      ++probed;
      const std::vector<glyphgen::Routed> routed = glyphgen::route_sample(s, layout);
      offer_all(name, routed);
      const GlyphClassRequest request = glyphgen::set_request(*set, size);
      if (draft.answer(s, &request) == pair) return;
      ++wrong;
      for (const glyphgen::Routed& g : routed) add(name, g);
    });
    std::fprintf(stderr, "glyphgen: round %d: %d of %d probes read wrongly, %d references added\n", round, wrong,
                 probed, added);
    if (added == 0) break;
  }

  // The designs of the few-codes faces join after the rounds, after the classes of the table
  // they route to, under a tree of their own joined to the table's: the common classes,
  // their numbers, their tree and every answer they give stay those of the common faces
  // alone. Mixed into a table's classes, they reshaped its tree, whose budgeted search then
  // found other candidates for glyphs of every name; in the cover they took the places of
  // the common faces' outliers (a bold a, which then read as ª).
  {
    std::vector<const glyphgen::NameRefs*> common;
    for (const TableRefs& t : tables) common.push_back(&t.refs);
    for (glyphgen::DesignTable& d : glyphgen::design_tables(layout, common, designs, kDesignRefs * ref_scale)) {
      tables.push_back({layout[d.beside], std::move(d.refs), static_cast<int32_t>(d.beside)});
      cands.push_back(std::move(d.cands));
    }
  }

  // A second group for the letters that descend in the italics alone (the italic f): the
  // first group with their italic extents, so that a pair's geometry is judged by the
  // upright or the italic form, whichever fits. Other letters keep their one form: an
  // italic group of every letter would also fit misreadings (a bar for I). The group is
  // added after the rounds: the drafts choose the references with the upright extents.
  const std::vector<uint16_t> descending =
      glyphgen::italic_descenders(extents[1], italic_extents[1], kItalicDescent);
  if (!descending.empty()) {
    for (size_t row = 0; row < 3; ++row) file.trailer.tables.push_back(file.trailer.tables[6 + row]);
    for (uint16_t code : descending)
      for (int32_t row = 0; row < 2; ++row)
        put((9 + row) * 1280 + code, glyphgen::median_extent(italic_extents[row][code]));
  }
  if (!write(true, &bytes, &err)) {
    std::fprintf(stderr, "glyphgen: %s\n", err.c_str());
    return 1;
  }
  // Builds of other trees may generate the same file at once: each writes its own
  // temporary file and renames it into place whole.
  const std::string tmp = std::string(argv[1]) + "." + std::to_string(getpid()) + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0 ||
      std::rename(tmp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "glyphgen: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(stderr, "glyphgen: %lld samples, %d reference glyphs, %zu bytes\n", static_cast<long long>(samples),
               refs, bytes.size());
  return 0;
}
