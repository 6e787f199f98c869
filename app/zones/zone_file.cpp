// Layout files: the text writer and reader and the binary writer. Writers go through a file
// replacement (a temporary file beside the target, put in its place in one step); the reader
// splits lines into blank-separated fields and hands each zone to the same check and merge as
// the editor.
#include "app/zones/zone_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/images/rle_codecs.h"
#include "app/zones/poly.h"
#include "app/zones/zone_edit.h"
#include "app/zones/zone_merge.h"
#include "app/zones/zone_table.h"
#include "platform/files/file_replace.h"

namespace {

// The word of a zone's type, or null for a type the text form does not hold.
const char* zone_word(int32_t type) {
  const ZoneType ty = ztype_read(type);
  if (ty.family == 1) return ty.kind == 2 ? "TQ" : ty.kind == 8 ? "TABLE" : "TEXT";
  if (ty.family == 2) return "GRAPHIC";
  return nullptr;
}

std::string zone_record(int32_t index) {
  const ZoneEntry e = ze_read(g_zone_table, index);
  const char* word = zone_word(e.type);
  std::string out = " " + std::string(word) + " " + std::to_string(e.count / 2) + " " + std::to_string(e.order);
  if (std::strcmp(word, "TQ") == 0) {
    const std::string start = ze_start_markup(g_zone_table, index);
    const size_t eq = start.find('=');
    const std::string rest = eq == std::string::npos ? "" : start.substr(eq + 1);
    out += " " + rest.substr(0, rest.find(' ')) + " ";
  }
  out += "\r\n";
  int16_t c[kZoneVertexPool];
  const int32_t n = ze_outline(g_zone_table, index, c);
  for (int32_t k = 0; k + 1 < n; k += 2) out += "  " + std::to_string(c[k]) + " " + std::to_string(c[k + 1]) + "\r\n";
  return out;
}

// Fields of a layout line: commas, CR and LF are blanks; runs of blanks separate.
std::vector<std::string> fields_of(const char* line) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = line;; ++p) {
    const char ch = *p;
    if (ch == 0 || ch == ' ' || ch == ',' || ch == '\r' || ch == '\n' || ch == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (ch == 0) break;
    } else {
      cur += ch;
    }
  }
  return out;
}

// A decimal integer as a 16-bit value (a non-number reads as 0; larger values wrap as 16 bits).
int16_t number(const std::string& s) {
  errno = 0;
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return int16_t(uint16_t(uint32_t(int32_t(v)) & 0xFFFF));
}

bool is_number(const std::string& s) {
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool same_word(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// Reads one line of at most 178 characters (a longer line goes on as the next one).
bool read_line(FILE* f, char (&buf)[179]) { return std::fgets(buf, sizeof buf, f) != nullptr; }

// Checks, merges and adds one zone read from a layout. Its zero-length edges go first, as a
// drawn outline's do (a spike through one would pass the self-crossing test).
void add_read_zone(int16_t* c, int32_t n, int32_t type, int32_t order) {
  n = zed_prepare_outline(c, n);
  ZoneRuleResult r;
  if (zed_check_zone(c, n, type, -1, &r) < 0) return;
  if (zed_fuse_same_type(c, &n, r.relation, type, -1, -1, &order) < 0) return;
  zed_delete_merged(nullptr, r.relation, false);
  if (zt_count(g_zone_table) < order) order = zt_count(g_zone_table) + 1;
  zt_add_zone(nullptr, c, n, type, order, -1, 0);
}

// The binary writer's section stream: 256-byte blocks, scrambled and packed.
class BlockStream {
 public:
  explicit BlockStream(FileReplacement& out) : out_(out) {}
  void write(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      block_[fill_++] = p[i];
      if (fill_ == sizeof block_) flush_block();
    }
  }
  void be16(uint32_t v) {
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    write(b, 2);
  }
  void finish() {
    if (fill_ == 0) return;
    std::memset(block_ + fill_, 0, sizeof block_ - fill_);
    flush_block();
  }

 private:
  void flush_block() {
    uint8_t scrambled[256], packed[512];
    for (size_t i = 0; i < sizeof block_; ++i) scrambled[i] = uint8_t(block_[i] ^ kZfScramble);
    const int32_t bits = ras_packbits_encode(scrambled, 0, 256 * 8, packed, 0, 512 * 8, 0);
    if (bits < 0) {
      out_.fail();
    } else {
      const int32_t bytes = bits / 8;
      const uint8_t len[2] = {uint8_t(bytes >> 8), uint8_t(bytes)};
      out_.put(len, 2);
      out_.put(packed, size_t(bytes));
    }
    fill_ = 0;
  }
  FileReplacement& out_;
  uint8_t block_[256] = {};
  size_t fill_ = 0;
};

const uint8_t kSectionMagic[4] = {0x36, 0xB2, 0xE6, 0xCA};
const uint8_t kZoneMagic[4] = {0x64, 0x3C, 0x63, 0xEA};

}  // namespace

int32_t zf_write_text_zone(int32_t index, FILE* f) {
  if (!g_zone_table || index < 0 || index >= zt_count(g_zone_table)) return -1;
  if (!zone_word(ze_read(g_zone_table, index).type)) return -1;
  const std::string rec = zone_record(index);
  return std::fwrite(rec.data(), 1, rec.size(), f) == rec.size() ? 0 : -1;
}

int32_t zf_save_text(const char* name) {
  if (!name || !*name || !g_zone_table) return -1;
  FileReplacement out(name);
  if (!out.ok()) return -1;
  const int32_t n = zt_count(g_zone_table);
  int32_t count = 0, max_order = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ZoneEntry e = ze_read(g_zone_table, i);
    if (zone_word(e.type)) ++count;
    max_order = std::max<int32_t>(max_order, e.order);
  }
  out.text("WDW ASCII " + std::to_string(count) + "\r\n");
  int32_t written = 0;
  for (int32_t order = -1; written < count && order <= max_order; ++order)
    for (int32_t i = 0; i < n; ++i) {
      const ZoneEntry e = ze_read(g_zone_table, i);
      if (e.order != order || !zone_word(e.type)) continue;
      if (zf_write_text_zone(i, out.file()) < 0) out.fail();
      ++written;
    }
  if (!out.commit()) return -1;
  zed_undo_drop();
  return 0;
}

int32_t zf_is_text_layout(FILE* f) {
  char line[19] = {};
  std::rewind(f);
  if (!std::fgets(line, sizeof line, f)) return 0;
  const char* want = "WDW ASCII";
  for (int i = 0; i < 9; ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != want[i]) return 0;
  return 1;
}

int32_t zf_read_text(FILE* f) {
  char line[179];
  std::vector<int16_t> c;
  bool have = read_line(f, line);
  while (have) {
    const std::vector<std::string> w = fields_of(line);
    have = read_line(f, line);
    if (w.size() < 2) continue;
    int32_t zone_class = 0;
    if (same_word(w[0], "TEXT")) zone_class = 1;
    if (same_word(w[0], "TQ") && w.size() >= 4) zone_class = 2;
    if (same_word(w[0], "GRAPHIC")) zone_class = 3;
    if (same_word(w[0], "TABLE")) zone_class = 4;
    if (zone_class == 0) continue;
    const int32_t type = ztype_first_of_class(zone_class);
    if (type < 0) continue;
    const int32_t points = number(w[1]);
    const int32_t order = w.size() >= 3 ? number(w[2]) : 0;
    c.clear();
    bool complete = true;
    for (int32_t k = 0; k < points; ++k) {
      const std::vector<std::string> p = have ? fields_of(line) : std::vector<std::string>();
      // A line without two numbers ends the zone early; it is read again as a record.
      if (p.size() < 2 || !is_number(p[0]) || !is_number(p[1])) {
        complete = false;
        break;
      }
      if (c.size() < size_t(kZoneVertexPool)) {
        c.push_back(number(p[0]));
        c.push_back(number(p[1]));
      }
      have = read_line(f, line);
    }
    if (!complete || points > kZoneVertexPool / 2) continue;
    std::vector<int16_t> work(kPolyMaxCoords);
    std::copy(c.begin(), c.end(), work.begin());
    add_read_zone(work.data(), int32_t(c.size()), type, order);
  }
  return 0;
}

int32_t zf_load(const char* name) {
  if (!name || !*name) return -5;
  FILE* f = std::fopen(name, "rb");
  if (!f) return -3;
  if (!zf_is_text_layout(f)) {
    std::fclose(f);
    return -1;
  }
  const int32_t reset = g_zone_table ? zt_init(1) : ztype_reset_notify();
  if (reset < 0) {
    std::fclose(f);
    return -4;
  }
  // The first line is read again by the record loop and skipped there.
  std::rewind(f);
  zf_read_text(f);
  std::fclose(f);
  return 0;
}

int32_t zf_save_binary(const char* name) {
  if (!name || !*name || !g_zone_table) return -1;
  FileReplacement out(name);
  if (!out.ok()) return -1;
  // Definition sections.
  out.put(kSectionMagic, 4);
  const int32_t length = 76 * g_zone_type_count + 32 * g_zone_def_counts[0] + 400 * g_zone_def_counts[1] +
                         20 * g_zone_def_counts[2] + 20 * g_zone_def_counts[3] + 16 * g_zone_def_counts[4] + 149;
  const uint8_t len[2] = {uint8_t(length >> 8), uint8_t(length)};
  out.put(len, 2);
  BlockStream stream(out);
  const uint8_t no_reference[4] = {0, 0, 0, 0};
  stream.write(g_layout_header, kLayoutHeaderBytes);
  stream.write(g_layout_record, kLayoutRecordBytes);
  stream.be16(uint32_t(g_zone_type_count));
  stream.write(no_reference, 4);
  stream.write(g_zone_types, size_t(kZoneTypeMax * kZoneTypeBytes));
  for (int k = 0; k < 5; ++k) {
    stream.be16(uint32_t(g_zone_def_counts[k]));
    stream.write(no_reference, 4);
    stream.write(g_zone_defs[k], size_t(kZoneDefSizes[k]));
  }
  stream.finish();
  out.put(kSectionMagic, 4);
  // Zone block.
  out.put(kZoneMagic, 4);
  const uint8_t head[4] = {g_layout_header[1], g_layout_header[0], uint8_t(kZoneTableBytes >> 8), uint8_t(kZoneTableBytes)};
  out.put(head, 4);
  out.put(g_zone_table->bytes, kZoneTableBytes);
  out.put(kZoneMagic, 4);
  if (!out.commit()) return -1;
  zed_undo_drop();
  return 0;
}
