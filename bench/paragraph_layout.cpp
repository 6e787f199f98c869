// The layout of one recognised corpus page, for the paragraph measure (bench/paragraphs.py):
// the page goes the main job's native road (tools/zeljob_core.h), and while the engine's
// readers still answer for the run, the result stream is laid out as the formatted writers
// lay it out. Written beside OUTPUT: OUTPUT.txt, the page as a reader of the written file
// reads it (layout_reader_text); OUTPUT.tabs, the stop of each TAB in it, one a line ("L400",
// "R600", "-" for none); OUTPUT.dump, the layout dump; OUTPUT.json, the layout time
// (best of repeated runs), the peak bytes of the block list, the share of fixed-pitch lines
// and the paragraphs that hold lines of both halves of the page. The formatted writers write
// the page too: OUTPUT.rtf (frames and pictures, lines merged), OUTPUT.flow.rtf (without
// frames), OUTPUT.u8.txt and
// OUTPUT.u16.txt, with their writing times (best of repeated runs into memory) in the json;
// and the legacy road's plain text, OUTPUT.legacy.txt. The older formats write the legacy
// page too: WordPerfect 4.2 and Word for DOS as documents for their outside readers
// (OUTPUT.wp, OUTPUT.msword.doc), the others read back by the tests' structure readers into
// one paragraph a line (OUTPUT.dca.txt, .displaywrite.txt, .multimate.txt, .wordstar.txt,
// .wordstar2000.txt).
//
//   paragraph_layout [-l LANG] [-r DPI] [-q] PAGE OUTPUT
// The engine's data files are read from GLYPHORA_DATA, else from the program's folder.
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/output/export_tables.h"
#include "app/output/lang_tables.h"
#include "app/output/layout_dump.h"
#include "app/output/output_host.h"
#include "app/output/rtf_writer.h"
#include "app/output/testing/memory_stream.h"
#include "app/output/unicode_writer.h"
#include "app/output/wp_body.h"
#include "app/output/wp_layout.h"
#include "app/output/layout_rebuild.h"
#include "app/output/stream_walk.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/testing/wp_readers.h"
#include "app/output/wp_headers.h"
#include "app/output/wp_legacy.h"
#include "engine/base/shim.h"
#include "engine/frame/drivers.h"
#include "engine/frame/result_stream.h"
#include "engine/zelcore.h"
#include "tools/zeljob_core.h"

namespace {

std::string g_data;
std::vector<uint16_t> g_words;
std::string g_out;
int32_t g_page_width = 0;
const zeljob::PageImage* g_page = nullptr;
int32_t g_language = 1;

// Resources are the files <data>/<name>.<type>, lower case, read whole.
bool find_resource(const char* name, const char* type, ShimResource* out) {
  std::string path = g_data + "/";
  for (const char* s : {name, ".", type})
    for (; *s; ++s) path.push_back(static_cast<char>(*s >= 'A' && *s <= 'Z' ? *s + 32 : *s));
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  auto* bytes = new std::vector<uint8_t>;
  uint8_t buf[65536];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes->insert(bytes->end(), buf, buf + got);
  std::fclose(f);
  if (bytes->empty()) {
    delete bytes;
    return false;
  }
  out->data = bytes->data();
  out->size = static_cast<uint32_t>(bytes->size());
  out->handle = bytes;
  return true;
}
void release_resource(ShimResource* r) {
  delete static_cast<std::vector<uint8_t>*>(r->handle);
  r->handle = nullptr;
}
const ShimResourceFinder kFinder = {find_resource, release_resource};

// The output's resources: the code tables the build generated, "<name>.cvt".
int32_t output_resource(const char* type, const char* name, uint8_t* out, uint32_t size) {
  std::string path = std::string(GLYPHORA_CVT_DIR) + "/";
  for (const char* s = name; *s; ++s) path.push_back(static_cast<char>(*s >= 'A' && *s <= 'Z' ? *s + 32 : *s));
  FILE* f = std::fopen((path + ".cvt").c_str(), "rb");
  if (!f) return -1;
  const size_t n = std::fread(out, 1, size, f);
  std::fclose(f);
  return static_cast<int32_t>(n);
}

// One page through a writer into memory: the bytes and the best time of five runs.
template <typename Write>
double best_of(Write write, std::string* bytes) {
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    outtest::memory_stream() = outtest::MemoryStream();
    const auto t0 = std::chrono::steady_clock::now();
    write();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms < best) best = ms;
  }
  *bytes = outtest::memory_stream().data;
  return best;
}

void save(const std::string& path, const std::string& bytes) {
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

// The page as RTF and as UTF-8 and UTF-16 text; the writing times in milliseconds.
struct WriterTimes {
  double rtf = 0, utf8 = 0, utf16 = 0;
};
WriterTimes write_formatted() {
  WriterTimes t;
  OutputRecord& rec = out_default_record();
  rec.resources = output_resource;
  rec.language = g_language;
  if (exp_load_ucod_table(g_language) != 0) return t;
  const uint32_t nb = static_cast<uint32_t>(g_words.size());
  const bool bilevel = g_page && g_page->kind == 0;
  std::string bytes;
  t.rtf = best_of(
      [&] {
        RtfWriter* w = rtf_open(outtest::memory_stream_io(), exp_tables().cvt, '~', g_page ? g_page->resolution : 300,
                                bilevel ? g_page->data.data() : nullptr, g_page ? g_page->stride : 0,
                                g_page ? static_cast<uint32_t>(g_page->rows) : 0);
        rtf_set_option(w, 11, exp_current_langid());
        rtf_write_page(w, g_words.data(), nb, 1);
        rtf_close(w);
      },
      &bytes);
  save(g_out + ".rtf", bytes);
  // The same without frames, as the text flows (the office suite's text export leaves frames out).
  outtest::memory_stream() = outtest::MemoryStream();
  if (RtfWriter* w = rtf_open(outtest::memory_stream_io(), exp_tables().cvt, '~', g_page ? g_page->resolution : 300,
                              nullptr, g_page ? g_page->stride : 0, g_page ? static_cast<uint32_t>(g_page->rows) : 0)) {
    rtf_set_option(w, 8, 0);
    rtf_write_page(w, g_words.data(), nb, 1);
    rtf_close(w);
  }
  save(g_out + ".flow.rtf", outtest::memory_stream().data);
  for (int utf8 = 0; utf8 < 2; ++utf8) {
    (utf8 ? t.utf8 : t.utf16) = best_of(
        [&] {
          UniConverter* w = uni_open(outtest::memory_stream_io(), '~');
          uni_set_option(w, 12, utf8);
          uni_convert(w, g_words.data(), nb, 1);
          uni_close(w);
        },
        &bytes);
    save(g_out + (utf8 ? ".u8.txt" : ".u16.txt"), bytes);
  }
  return t;
}

// The page on the legacy road as its plain-text writer writes it, in UTF-8 with "\n" line
// ends; "" when the layout refuses the page. The byte stream is the plain-text export's
// (elements through the code table, blanks, a line end for each line and zone end); it is
// laid out with merged paragraphs and runs of blanks shrunk, and written in the page's ANSI
// code page (Latin-1 for the corpus).
std::string legacy_text(const uint16_t* words, int32_t n, std::vector<uint8_t>* laid_out) {
  CountedText stream;
  StreamWalker walk(words, n, true);
  StreamItem it;
  while (walk.next(&it)) {
    if (it.kind == StreamKind::Element) {
      UCOD text[16] = {};
      exp_read_char(1, it.value, text);
      for (int k = 0; k < 15 && text[k]; ++k) stream.bytes.push_back(exp_char_to_byte(text[k]));
    } else if (it.kind == StreamKind::Space || it.kind == StreamKind::Spaces) {
      stream.bytes.insert(stream.bytes.end(), it.kind == StreamKind::Space ? 1 : it.value, kPcSpace);
    } else if (it.kind == StreamKind::LineEnd || it.kind == StreamKind::ZoneStart) {
      stream.bytes.push_back(kPcLineEnd);
    }
  }
  stream.bytes.push_back(kPcEnd);
  stream.capacity = static_cast<uint32_t>(stream.bytes.size());
  CountedText formatted;
  formatted.capacity = stream.capacity < 16000 ? 2 * stream.capacity : 32000;
  if (formatted.capacity < 20000) formatted.capacity = 20000;
  if (wp_layout_text(stream, formatted, kWpMerge, kWpSpacingShrink) < 0) return "";
  *laid_out = formatted.bytes;
  FILE* f = std::tmpfile();
  if (!f) return "";
  CountedText staging;
  staging.capacity = 20000;
  wp_body_text(formatted, staging, f, '~', exp_tables().pseudo, g_language, nullptr);
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\r' || c == '\f') continue;
    if (c >= 0x80) out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(c < 0x80 ? c : 0x80 | (c & 0x3F)));
  }
  std::fclose(f);
  return out;
}

// The legacy page in every older format (see the head of this file).
void write_legacy_formats(const std::vector<uint8_t>& formatted) {
  if (formatted.empty()) return;
  // WordPerfect 4.2 and Word for DOS as files (no reader); the others read back.
  std::vector<outtest::ReaderFormat> formats = {{"wp", wp_body_wordperfect42, nullptr, nullptr, false},
                                                {"msword.doc", wp_body_msword, wp_header_msword, nullptr, false}};
  for (const outtest::ReaderFormat& f : outtest::reader_formats()) formats.push_back(f);
  outtest::use_legacy_resources();
  for (const outtest::ReaderFormat& f : formats) {
    std::string name;  // the file's suffix: the format's name in lower case without spaces
    for (const char* c = f.name; *c; ++c)
      if (*c != ' ') name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    const std::string out = g_out + "." + name + (f.reader ? ".txt" : "");
    std::remove(out.c_str());
    const outtest::LegacyDoc doc(g_out + ".legacy-work");
    out_default_record().reports.clear();
    doc.page(f.body, formatted, f.header);
    // A report is a page refused (a warning too: the page is not written); it has no file.
    for (const OutputReport& e : out_default_record().reports)
      std::fprintf(stderr, "paragraph_layout: %s refused the page (report %04X/%04X, %04X)\n", f.name,
                   unsigned(e.group), unsigned(e.code), unsigned(e.detail));
    if (!out_default_record().reports.empty()) continue;
    if (f.pad) {
      if (FILE* file = std::fopen(doc.path.c_str(), "rb+")) {
        wp_pad_to_128(file);
        std::fclose(file);
      }
    }
    const std::vector<uint8_t> bytes = doc.bytes();
    if (!f.reader) {
      save(out, std::string(bytes.begin(), bytes.end()));
      continue;
    }
    const outtest::ReadBack r = f.reader(bytes, true);
    std::string text;
    for (const std::string& page : r.pages) text += page;
    if (r.error.empty()) save(out, text);
    else std::fprintf(stderr, "paragraph_layout: %s read back: %s\n", f.name, r.error.c_str());
  }
}

// The block list's memory: live and peak bytes (a size word ahead of each block).
size_t g_live = 0, g_peak = 0;
void* counted_alloc(uint32_t size) {
  auto* p = static_cast<size_t*>(std::malloc(size + sizeof(size_t)));
  if (!p) return nullptr;
  *p = size;
  g_live += size;
  if (g_live > g_peak) g_peak = g_live;
  return p + 1;
}
void counted_free(void* q) {
  size_t* p = static_cast<size_t*>(q) - 1;
  g_live -= *p;
  std::free(p);
}

int32_t run_ocr(EngineInstance* ins, std::vector<uint16_t>* words) {
  HeapBlock block{nullptr, 0, 0, false};
  const int32_t r = eng_do_ocr(ins, &kHeapBlockOps, &block, false);
  if (r == 0 && block.data) {
    words->resize(block.size / 2);
    std::memcpy(words->data(), block.data, words->size() * 2);
    g_words = *words;
  }
  heap_block_free(&block);
  return r;
}

struct Extent {
  int32_t x0 = 0x7FFF, x1 = 0;
};
Extent line_extent(const LayoutWriter& w, const LayoutLine& l) {
  Extent e;
  for (int32_t g = 0; g < l.gap_count; ++g) {
    uint16_t box[4] = {0, 0, 0, 0};
    w.io.read_coords(w.user, l.element[g], box);
    if (box[0] < e.x0) e.x0 = box[0];
    if (box[2] > e.x1) e.x1 = box[2];
  }
  return e;
}

// Lays the page out while the readers answer, then lets the engine free their state.
int32_t layout_then_free() {
  LayoutWriter w;
  w.io = ConverterIo{};
  w.io.alloc = counted_alloc;
  w.io.free = counted_free;
  w.io.read_char = exp_read_char;
  w.io.read_coords = exp_read_coords;
  const uint16_t* words = nullptr;
  int32_t n = 0;
  if (stream_words(g_words.data(), static_cast<uint32_t>(g_words.size()), &words, &n)) {
    double best = 1e30;
    LayoutBlock* first = nullptr;
    for (int rep = 0; rep < 20; ++rep) {
      layout_free(&w, first);
      const auto t0 = std::chrono::steady_clock::now();
      first = layout_page(&w, words, n);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ms < best) best = ms;
    }
    int32_t lines = 0, fixed = 0, joins = 0, paragraphs = 0;
    const int32_t mid = g_page_width / 2;
    for (LayoutBlock* b = first; b; b = b->next) {
      bool left = false, right = false;
      for (int32_t i = 0; i < layout_lines(b); ++i) {
        const LayoutLine& l = b->lines[i];
        if (l.chars == 0) continue;
        ++lines;
        fixed += (l.flags & kLinePitchMask) == kLineFixed ? 1 : 0;
        const Extent e = line_extent(w, l);
        left = left || e.x1 < mid;
        right = right || e.x0 > mid;
        if (l.flags & kLineParagraphEnd) {
          ++paragraphs;
          joins += left && right ? 1 : 0;
          left = right = false;
        }
      }
    }
    std::vector<int32_t> tabs;
    const std::string text = layout_reader_text(&w, words, n, first, &tabs);
    std::string stops;
    for (int32_t t : tabs) stops += (t < 0 ? std::string("-") : (t >> 16) ? "R" + std::to_string(t & 0xFFFF) : "L" + std::to_string(t)) + "\n";
    const std::string dump = layout_dump(&w, first);
    const std::string files[3][2] = {{".txt", text}, {".dump", dump}, {".tabs", stops}};
    for (const auto& f : files) {
      FILE* out = std::fopen((g_out + f[0]).c_str(), "wb");
      if (out) {
        std::fwrite(f[1].data(), 1, f[1].size(), out);
        std::fclose(out);
      }
    }
    layout_free(&w, first);
    const WriterTimes times = write_formatted();
    std::vector<uint8_t> laid_out;
    save(g_out + ".legacy.txt", legacy_text(words, n, &laid_out));
    write_legacy_formats(laid_out);
    if (FILE* out = std::fopen((g_out + ".json").c_str(), "wb")) {
      std::fprintf(out,
                   "{\"layout_ms\": %.4f, \"peak_bytes\": %zu, \"leaked_bytes\": %zu, \"words\": %d, \"lines\": %d, "
                   "\"fixed_lines\": %d, \"paragraphs\": %d, \"column_joins\": %d, \"rtf_ms\": %.4f, "
                   "\"utf8_ms\": %.4f, \"utf16_ms\": %.4f, \"resolution\": %d}\n",
                   best, g_peak, g_live, n, lines, fixed, paragraphs, joins, times.rtf, times.utf8, times.utf16,
                   g_page ? g_page->resolution : 300);
      std::fclose(out);
    }
  }
  return zel6_free_coords();
}

std::string program_folder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string p(path, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  zeljob::Options o;
  zeljob::PageImage page;
  if (const int rc = zeljob::prepare(argc, argv, &o, &page)) return rc;
  if (o.output.empty() || o.output == "-") {
    std::fprintf(stderr, "paragraph_layout: an OUTPUT prefix is needed\n");
    return zeljob::kExitUsage;
  }
  g_out = o.output;
  const char* data = std::getenv("GLYPHORA_DATA");
  g_data = data ? data : program_folder();
  shim_set_resource_finder(&kFinder);
  zeljob::Engine e;
  e.set_param = set_param;
  e.set_language = set_zel_language;
  e.do_zones = do_zones;
  e.prep_coords = zel6_prep_coords;
  e.read_one = zel6_read_one;
  e.free_coords = layout_then_free;
  e.ocr = run_ocr;
  e.ins = zel7_init(nullptr, (g_data + "/").c_str(), nullptr, zeljob::engine_report, nullptr);
  if (!e.ins) return zeljob::kExitFailed;
  std::string text, message;
  g_page_width = page.width;
  g_page = &page;
  g_language = o.language;
  const int rc = zeljob::recognise(e, o, &page, &text, &message);
  zel7_upset(e.ins);
  shim_set_resource_finder(nullptr);
  if (rc != zeljob::kExitOk) std::fprintf(stderr, "paragraph_layout: %s\n", message.c_str());
  return rc;
}
