// The PDF writer: pages held as content operators with their images and fonts, serialised
// object by object while the byte offset of each object is recorded for the
// cross-reference table. Content streams are Flate-compressed through zlib; image streams
// are the caller's encoded bytes as they are. The incremental update reads only what it
// needs of a file this writer made: the last cross-reference section and its trailer, the
// catalog and the page tree node, following /Prev to older sections for their offsets.
#include "platform/pdf/pdf_writer.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#include "base14_widths.inc"

// Turns a PdfDocument into PDF bytes, either as a whole file or as a tail to add to an existing
// one. Drawing calls append operators to a page's `ops` and collect its images and faces.
// PdfSerializer then numbers the objects, notes where each one starts and closes with the
// cross-reference section. Both save and pdf_append_pages drive it in the same order: pages first,
// then the page tree that lists them, then finish. Appending first walks the old cross-reference
// chain to find the trailer, catalog and page tree it has to extend.
const PdfBase14Face* find_face(const std::string& face) {
  for (const PdfBase14Face& f : kBase14Faces) {
    if (face == f.name) return &f;
  }
  return nullptr;
}

// A number as PDF writes it: up to three decimals, no trailing zeros.
std::string num(double v) {
  // "%.3f" always prints a point and three digits, so stripping zeros cannot eat into the integer
  // part: 100 gives "100.000", then "100.", then "100", while 115.2 gives "115.2".
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // Tiny negative values such as -0.0001 round to "-0.000" and are stripped down to "-0".
  if (s == "-0") s = "0";
  return s;
}

std::string literal(const std::string& text) {
  std::string s = "(";
  for (char c : text) {
    // Parentheses delimit the string and the backslash escapes, so each is prefixed with a
    // backslash: a(b) becomes (a\(b\)).
    if (c == '(' || c == ')' || c == '\\') s += '\\';
    s += c;
  }
  return s + ")";
}

// Text is shown in hex form, which needs no escaping whatever the byte: "Hi" becomes <4869>. The
// loop variable is unsigned so that codes above 127 give valid digit indexes.
std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "<";
  for (unsigned char c : bytes) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s + ">";
}

std::string deflate(const std::string& data) {
  // `size` goes in as the capacity of `out` and comes back as the compressed length, hence the
  // resize afterwards.
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
    std::abort();  // only on memory exhaustion: the buffer is compressBound's size
  }
  out.resize(size);
  return out;
}

}  // namespace

// A repeated key replaces the earlier value in place, so the Info dictionary never holds the same
// key twice.
void PdfDocument::set_info(const std::string& key, const std::string& value) {
  for (auto& kv : info_) {
    if (kv.first == key) {
      kv.second = value;
      return;
    }
  }
  info_.emplace_back(key, value);
}

int32_t PdfDocument::add_page(double width, double height) {
  pages_.push_back(Page{width, height, {}, {}, {}});
  return int32_t(pages_.size()) - 1;
}

void PdfDocument::draw_image(int32_t page, PdfImage image, double x, double y, double w, double h) {
  // at() throws for an index that add_page did not return; a negative one turns into a huge size_t
  // and is caught too.
  Page& p = pages_.at(size_t(page));
  p.images.push_back(std::move(image));
  // An image occupies the unit square, so the matrix scales it to w by h and moves it to (x, y). q
  // and Q keep that matrix from affecting later operators. The name is taken after the push, which
  // makes the first image /Im1.
  p.ops += "q " + num(w) + " 0 0 " + num(h) + " " + num(x) + " " + num(y) + " cm /Im" +
           std::to_string(p.images.size()) + " Do Q\n";
}

bool PdfDocument::show_text(int32_t page, const std::string& face, double size, double x, double y,
                            double hscale, int32_t mode, const std::string& bytes) {
  // Checked before anything is changed, so a refused face leaves the document as it was.
  if (!find_face(face)) return false;
  Page& p = pages_.at(size_t(page));
  // A face already used on this page keeps its /F number; a new one is added at the end, its index
  // plus one being the name.
  size_t f = 0;
  while (f < p.fonts.size() && p.fonts[f] != face) ++f;
  if (f == p.fonts.size()) p.fonts.push_back(face);
  // Render mode and horizontal scaling outlast ET, so every run sets both again; otherwise a run
  // at 80 per cent or an invisible one would carry over to the next.
  p.ops += "BT /F" + std::to_string(f + 1) + " " + num(size) + " Tf " + std::to_string(mode) + " Tr " +
           num(hscale) + " Tz 0 g 1 0 0 1 " + num(x) + " " + num(y) + " Tm " + hex(bytes) + " Tj ET\n";
  return true;
}

// Adds up table widths without kerning. "Hello" in Helvetica gives 722 + 556 + 222 + 222 + 556 =
// 2278, which is 22.78 points at size 10.
int32_t pdf_text_width(const std::string& face, const std::string& bytes) {
  const PdfBase14Face* f = find_face(face);
  if (!f) return -1;
  int32_t w = 0;
  for (unsigned char c : bytes) w += f->widths[c];
  return w;
}

// Writes objects into `out`, which starts at file offset `base`, numbering them from `next`.
// With a sink, each finished object is handed over and `out` emptied (image data goes to the
// sink directly), so a large document is never copied whole.
struct PdfSerializer {
  std::string out;
  // File offset of the first byte of `out`. base + out.size() is therefore the offset of the next
  // byte written, and it must stay so because the cross-reference offsets are computed from it.
  size_t base = 0;
  int32_t next = 1;
  std::map<int32_t, size_t> offsets;  // object number -> file offset
  std::function<bool(const char*, size_t)> sink;
  // Once false it stays false, and the short circuit in `ok && sink(...)` keeps the sink from
  // being called again. Serialising still runs to its end.
  bool ok = true;

  // Without a sink this does nothing and the bytes pile up in `out`, which is how pdf_append_pages
  // collects its tail.
  void flush() {
    if (!sink || out.empty()) return;
    ok = ok && sink(out.data(), out.size());
    base += out.size();
    out.clear();
  }
  // Opens object `n` and records its offset. Objects cannot nest: end() must come before the next
  // begin(), so whatever an object refers to by a new number is written ahead of it.
  int32_t begin(int32_t n) {
    offsets[n] = base + out.size();
    out += std::to_string(n) + " 0 obj\n";
    return n;
  }
  void end() {
    out += "\nendobj\n";
    flush();
  }
  void stream(const std::string& dict, const void* data, size_t size) {
    // /Length counts the data alone, not the line break put before endstream.
    out += "<< " + dict + " /Length " + std::to_string(size) + " >>\nstream\n";
    if (sink) {
      // The dictionary has to reach the sink before the data that bypasses `out`, and `base` then
      // has to grow by the data's size by hand.
      flush();
      ok = ok && sink(static_cast<const char*>(data), size);
      base += size;
    } else {
      out.append(static_cast<const char*>(data), size);
    }
    out += "\nendstream";
  }

  // The pages of `doc` as children of object `parent`: their numbers.
  std::vector<int32_t> pages(const PdfDocument& doc, int32_t parent) {
    // Shared by all pages of this call, so a face used on several pages is written as one font
    // object.
    std::map<std::string, int32_t> fonts;
    std::vector<int32_t> numbers;
    for (const PdfDocument::Page& p : doc.pages_) {
      for (const std::string& face : p.fonts) {
        if (fonts.count(face)) continue;
        fonts[face] = begin(next++);
        out += "<< /Type /Font /Subtype /Type1 /BaseFont /" + face + " /Encoding /WinAnsiEncoding >>";
        end();
      }
      std::vector<int32_t> images;
      for (const PdfImage& im : p.images) {
        images.push_back(begin(next++));
        std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(im.width) + " /Height " +
                           std::to_string(im.height) + " /ColorSpace /" + (im.rgb ? "DeviceRGB" : "DeviceGray") +
                           " /BitsPerComponent " + std::to_string(im.bits_per_component);
        if (im.filter == PdfFilter::kDct) {
          dict += " /Filter /DCTDecode";
        } else {
          // CCITT data does not record its own width, so the decoder needs /Columns; /K -1 selects
          // Group 4.
          dict += " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + std::to_string(im.width) +
                  " /Rows " + std::to_string(im.height) + " >>";
        }
        stream(dict, im.data.data(), im.data.size());
        end();
      }
      const int32_t contents = begin(next++);
      const std::string content = deflate(p.ops);
      stream("/Filter /FlateDecode", content.data(), content.size());
      end();
      numbers.push_back(begin(next++));
      out += "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " + num(p.width) + " " +
             num(p.height) + "] /Resources << /ProcSet [/PDF /Text /ImageB /ImageC]";
      if (!p.fonts.empty()) {
        out += " /Font <<";
        for (size_t f = 0; f < p.fonts.size(); ++f) {
          // /F names count per page while font objects are shared, so /F1 on two pages may point
          // to different objects.
          out += " /F" + std::to_string(f + 1) + " " + std::to_string(fonts[p.fonts[f]]) + " 0 R";
        }
        out += " >>";
      }
      if (!images.empty()) {
        out += " /XObject <<";
        for (size_t i = 0; i < images.size(); ++i) {
          out += " /Im" + std::to_string(i + 1) + " " + std::to_string(images[i]) + " 0 R";
        }
        out += " >>";
      }
      out += " >> /Contents " + std::to_string(contents) + " 0 R >>";
      end();
    }
    return numbers;
  }

  // `number` is given by the caller because the pages already name it as their parent before this
  // node is written.
  void page_tree(int32_t number, const std::vector<int32_t>& kids) {
    begin(number);
    out += "<< /Type /Pages /Kids [";
    for (size_t i = 0; i < kids.size(); ++i) out += (i ? " " : "") + std::to_string(kids[i]) + " 0 R";
    out += "] /Count " + std::to_string(kids.size()) + " >>";
    end();
  }

  // The cross-reference section of every object written (with the free head when `full`)
  // and the trailer; `trailer` holds the trailer's entries besides /Size.
  void finish(bool full, const std::string& trailer) {
    // Taken before the section is appended, since startxref must give the offset of the word xref
    // itself.
    const size_t xref = base + out.size();
    out += "xref\n";
    if (full) offsets[0] = 0;
    // The map is ordered, so consecutive numbers form runs and each run becomes one subsection. An
    // update that rewrites object 2 and adds 7, 8 and 9 yields the headers "2 1" and "7 3".
    for (auto it = offsets.begin(); it != offsets.end();) {
      auto run_end = it;
      int32_t count = 0;
      while (run_end != offsets.end() && run_end->first == it->first + count) {
        ++run_end;
        ++count;
      }
      out += std::to_string(it->first) + " " + std::to_string(count) + "\n";
      for (; it != run_end; ++it) {
        char entry[24];
        if (it->first == 0) {
          std::snprintf(entry, sizeof entry, "0000000000 65535 f\r\n");
        } else {
          // Each entry is exactly 20 bytes: ten digits, a space, five digits, a space, the letter
          // and CR LF. object_offset relies on this to reach an entry by multiplication.
          std::snprintf(entry, sizeof entry, "%010lu 00000 n\r\n", static_cast<unsigned long>(it->second));
        }
        out += entry;
      }
    }
    out += "trailer\n<< /Size " + std::to_string(next) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  }
};

std::vector<uint8_t> PdfDocument::save() const {
  std::vector<uint8_t> file;
  save([&file](const char* data, size_t size) {
    file.insert(file.end(), data, data + size);
    return true;
  });
  return file;
}

bool PdfDocument::save(const std::function<bool(const char*, size_t)>& sink) const {
  PdfSerializer s;
  s.sink = sink;
  s.out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // Numbers 1 and 2 are set aside for the catalog and page tree, and 3 for Info when there is any;
  // page objects start after them.
  s.next = info_.empty() ? 3 : 4;
  s.begin(1);
  s.out += "<< /Type /Catalog /Pages 2 0 R >>";
  s.end();
  if (!info_.empty()) {
    s.begin(3);
    s.out += "<<";
    for (const auto& kv : info_) s.out += " /" + kv.first + " " + literal(kv.second);
    s.out += " >>";
    s.end();
  }
  const std::vector<int32_t> kids = s.pages(*this, 2);
  // Written after the pages because only then are the kids' numbers known; the offset table allows
  // objects in any order.
  s.page_tree(2, kids);
  s.finish(true, info_.empty() ? "/Root 1 0 R" : "/Root 1 0 R /Info 3 0 R");
  // finish() leaves its text in `out`, so the last piece has to be handed over here.
  s.flush();
  return s.ok;
}

// ---- the incremental update ----
namespace {

// The integer after `key` in `dict`, or -1.
long long int_after(const std::string& dict, const std::string& key) {
  size_t at = dict.find(key);
  if (at == std::string::npos) return -1;
  at += key.size();
  while (at < dict.size() && (dict[at] == ' ' || dict[at] == '\r' || dict[at] == '\n')) ++at;
  if (at >= dict.size() || dict[at] < '0' || dict[at] > '9') return -1;
  return std::strtoll(dict.c_str() + at, nullptr, 10);
}

// Offset of object `n` in the cross-reference chain starting at `xref`, or -1; `trailer`
// (when not null) receives the first section's trailer dictionary.
long long object_offset(const std::string& f, long long xref, int32_t n, std::string* trailer) {
  // The chain ends when /Prev is absent, as int_after then gives -1. The hop limit stops a file
  // whose /Prev entries form a loop.
  for (int hops = 0; xref > 0 && size_t(xref) < f.size() && hops < 1000; ++hops) {
    if (f.compare(size_t(xref), 4, "xref") != 0) return -1;
    size_t at = size_t(xref) + 4;
    long long found = -1;
    for (;;) {
      while (at < f.size() && (f[at] == ' ' || f[at] == '\r' || f[at] == '\n')) ++at;
      if (at >= f.size()) return -1;
      if (f.compare(at, 7, "trailer") == 0) break;
      const char* start = f.c_str() + at;
      char* end = nullptr;
      const long long first = std::strtoll(start, &end, 10);
      const char* after_first = end;
      const long long count = std::strtoll(after_first, &end, 10);
      if (after_first == start || end == after_first) return -1;  // not a subsection header
      at = size_t(end - f.c_str());
      while (at < f.size() && (f[at] == '\r' || f[at] == '\n' || f[at] == ' ')) ++at;
      // Bounding `count` by the file size first keeps count * 20 from overflowing; the second test
      // then makes sure that every entry lies inside the file.
      if (first < 0 || first > INT32_MAX || count < 0 || count > (long long)(f.size() / 20) ||
          at + size_t(count) * 20 > f.size()) {
        return -1;
      }
      if (n >= first && n < first + count && found < 0) {
        const size_t e = at + size_t(n - first) * 20;
        // Byte 17 of an entry is its letter: n for an object in use, f for a free one, which
        // leaves `found` at -1.
        if (f[e + 17] == 'n') found = std::strtoll(f.c_str() + e, nullptr, 10);
      }
      at += size_t(count) * 20;
    }
    // Stops at the first >>, which suffices for the trailers finish() writes, as they hold no
    // nested dictionary.
    const size_t close = f.find(">>", at);
    if (close == std::string::npos) return -1;
    const std::string dict = f.substr(at, close - at);
    if (trailer && trailer->empty()) *trailer = dict;
    // Sections are visited newest first, so a page tree rewritten by an update is found before the
    // one it replaces.
    if (found >= 0) return found;
    xref = int_after(dict, "/Prev");
  }
  return -1;
}

// A failed lookup, passed in as -1, gives an empty string, in which int_after and find then find
// nothing. Callers can thus chain the calls and test the end result.
std::string object_text(const std::string& f, long long offset) {
  if (offset < 0 || size_t(offset) >= f.size()) return "";
  const size_t end = f.find("endobj", size_t(offset));
  return end == std::string::npos ? "" : f.substr(size_t(offset), end - size_t(offset));
}

}  // namespace

std::string pdf_append_pages(const std::vector<uint8_t>& file, const PdfDocument& pages,
                             std::vector<uint8_t>* tail) {
  const std::string f(file.begin(), file.end());
  if (f.compare(0, 5, "%PDF-") != 0) return "not a PDF file";
  // Each update leaves the earlier startxref in place, so the last one leads to the current
  // section.
  const size_t sx = f.rfind("startxref");
  if (sx == std::string::npos) return "no startxref";
  const long long xref = std::strtoll(f.c_str() + sx + 9, nullptr, 10);
  std::string trailer;
  // Called for the trailer alone; the offset of object 0 is not used. If the chain cannot be read,
  // `trailer` stays empty and the /Size test below reports it.
  object_offset(f, xref, 0, &trailer);
  const long long size = int_after(trailer, "/Size");
  const long long root = int_after(trailer, "/Root");
  if (size <= 0 || root <= 0) return "no trailer with /Size and /Root";
  const std::string catalog = object_text(f, object_offset(f, xref, int32_t(root), nullptr));
  const long long tree = int_after(catalog, "/Pages");
  if (tree <= 0) return "no page tree in the catalog";
  const std::string node = object_text(f, object_offset(f, xref, int32_t(tree), nullptr));
  const size_t kids_at = node.find("/Kids");
  // find() from npos gives npos again, so a missing /Kids carries through and one test covers all
  // three positions.
  const size_t open = node.find('[', kids_at);
  const size_t close = node.find(']', open);
  if (kids_at == std::string::npos || open == std::string::npos || close == std::string::npos) {
    return "page tree node without /Kids";
  }
  std::vector<int32_t> kids;
  const char* p = node.c_str() + open + 1;
  const char* stop = node.c_str() + close;
  // Each turn reads one reference, "6 0 R" giving 6. When no number is left before the bracket,
  // strtol does not advance and the loop ends.
  while (p < stop) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) break;
    std::strtol(end, &end, 10);  // generation
    while (end < stop && *end == ' ') ++end;
    if (end >= stop || *end != 'R') return "page tree node with a damaged /Kids";
    kids.push_back(int32_t(n));
    p = end + 1;
  }
  PdfSerializer s;
  s.base = f.size();
  // Counted in `out`, so the offsets of the new objects already include this line break.
  if (f.back() != '\n') s.out += "\n";
  // /Size is one more than the highest number in use, so new objects cannot collide with old ones.
  s.next = int32_t(size);
  const std::vector<int32_t> added = s.pages(pages, int32_t(tree));
  // Old pages stay first, so the added ones follow them in reading order.
  kids.insert(kids.end(), added.begin(), added.end());
  // Reuses the old node's number: the catalog and the old pages refer to it and stay valid without
  // being rewritten.
  s.page_tree(int32_t(tree), kids);
  std::string rest = "/Root " + std::to_string(root) + " 0 R";
  const long long info = int_after(trailer, "/Info");
  if (info > 0) rest += " /Info " + std::to_string(info) + " 0 R";
  // /Prev links to the section that still locates the untouched objects; without it the old pages
  // would be lost.
  s.finish(false, rest + " /Prev " + std::to_string(xref));
  // `tail` is first touched here, so an error return leaves it as the caller passed it.
  tail->assign(s.out.begin(), s.out.end());
  return "";
}
