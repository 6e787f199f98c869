// The page-description XML's three handlers. Names are matched by their leading letters in a
// fixed order of expected names, attributes by being a leading part of an expected name; the
// content handler's state number picks what an R box belongs to and whether character data is
// a word's text.
#include "Folian/TQPDF/xml_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "Folian/TQPDF/formatter_io.h"

namespace {

// element_of casts table positions to this type, so the first twelve values must keep the order of
// kNames and the run from kL to kR the order of kLetters.
enum Element { kDocformat, kPage, kTypefaceTable, kTypefaceDef, kText, kImg, kPolysegm, kTable, kTcol, kTr, kTd,
               kBorder, kP, kL, kW, kC, kA, kS, kR, kNone };

// True when name starts with all of expected; further letters do not matter, so PAGEX counts as
// PAGE.
bool begins(const std::u16string& name, const char* expected) {
  size_t k = 0;
  for (; expected[k]; ++k)
    if (k >= name.size() || name[k] != char16_t(expected[k])) return false;
  return true;
}

Element element_of(const std::u16string& name) {
  static const char* const kNames[] = {"DOCFORMAT", "PAGE", "TYPEFACETABLE", "TYPEFACEDEF", "TEXT", "IMG",
                                       "POLYSEGM",  "TABLE", "TCOL",         "TR",          "TD",   "BORDER"};
  for (int k = 0; k < int(sizeof kNames / sizeof kNames[0]); ++k)
    if (begins(name, kNames[k])) return Element(k);
  // P has to match whole, while the letters below match on the first character alone: LINE is
  // taken as L, but PARA ends up as kNone.
  if (name == u"P") return kP;
  static const char kLetters[] = "LWCASR";
  for (int k = 0; kLetters[k]; ++k)
    if (!name.empty() && name[0] == char16_t(kLetters[k])) return Element(kL + k);
  return kNone;
}

// The index of the first expected name that the attribute's name is a leading part of, or -1.
int attribute_of(const std::u16string& name, std::initializer_list<const char*> expected) {
  // An empty name is a leading part of everything and would otherwise match the first entry.
  if (name.empty()) return -1;
  int k = 0;
  for (const char* e : expected) {
    size_t n = 0;
    while (n < name.size() && e[n] && name[n] == char16_t(e[n])) ++n;
    // The reverse of begins: here the document's name may be the shorter one. "res" finds
    // "resolution", but "bold" does not find "b". Where several entries fit, the first in the list
    // wins.
    if (n == name.size()) return k;
    ++k;
  }
  return -1;
}

// Reads the leading number and ignores what follows it; a value without digits gives 0.
int32_t decimal(const std::u16string& v) { return int32_t(std::strtol(xml_single_byte(v).c_str(), nullptr, 10)); }

// The state an element puts the content handler in. element() asks for it only in its default
// case; the elements with a case of their own set their state there.
int32_t state_of(Element e) {
  switch (e) {
    case kDocformat: return 1;
    case kPage: return 2;
    case kTypefaceTable: return 3;
    case kTypefaceDef: return 4;
    case kText: return 5;
    case kImg: case kPolysegm: return 6;
    case kTable: case kTcol: case kTr: case kTd: case kBorder: return 7;
    case kP: return 8;
    case kL: return 9;
    case kW: return 10;
    case kC: case kA: return 11;
    default: return -1;
  }
}

}  // namespace

// Units below 256 become the byte of the same value, the others a question mark: U+00E9 gives E9,
// U+20AC gives '?'. A surrogate pair therefore gives two question marks.
std::string xml_single_byte(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 256 ? char(c) : '?';
  return out;
}

// 0 and -1 pass unchanged; another code is merged into a failing HRESULT, which stops the parse: 5
// becomes 0x80040005.
int32_t xml_result(int32_t code) { return code == 0 || code == -1 ? code : int32_t(0x80040000u | uint32_t(code)); }

// Must run before each document when a handler is reused: state_ back at 0 is what lets element()
// take the next DOCFORMAT as an opening tag.
int32_t XmlContentHandler::startDocument() {
  state_ = 0;
  blocks_ = paras_ = lines_ = words_ = 0;
  block_ = para_ = line_ = PdfBox{};
  word_ = PdfWord{};
  page_ = PdfPageAttributes{};
  pagecount_ = 0;
  title_.clear(), author_.clear(), date_.clear(), version_.clear();
  b_.Initialize();
  return 0;
}

int32_t XmlContentHandler::startElement(const std::u16string& name, const SaxAttributes& attributes) {
  // Start and end tags share element(); the attribute pointer, null for an end tag, tells them
  // apart. Because cancel is looked at afterwards, a cancel set while the tag is handled still
  // takes effect in this call and replaces its result.
  const int32_t r = element(name, &attributes);
  if (cancel) {
    b_.Finish(false);
    return kSaxFail;
  }
  return r;
}

int32_t XmlContentHandler::endElement(const std::u16string& name) {
  if (cancel) {
    b_.Finish(false);
    return kSaxFail;
  }
  return element(name, nullptr);
}

int32_t XmlContentHandler::characters(const char16_t* text, size_t length) {
  // Appends, since a word's text may arrive in several calls. State 12 holds between the two tags
  // of an S element.
  if (state_ == 12 && b_.text_layer_on()) word_.text.append(text, length);
  return 0;
}

int32_t XmlContentHandler::page_end_progress() {
  // Pages made over the pages announced; a missing, zero or too small count gives way to the
  // pages made, so progress never divides by zero nor passes 100.
  const int32_t made = b_.pages_made();
  const int32_t total = std::max(pagecount_, made);
  // Widened to 64 bits so that made * 100 cannot overflow. With 4 pages announced and 1 made this
  // reports 25.
  if (progress && total > 0) progress(int32_t(int64_t(made) * 100 / total));
  return 0;
}

// Stores an R element's box in the element it belongs to, which state_ identifies from the latest
// state-setting tag. Paragraph, line and word boxes are given relative to their parent; table
// boxes and text blocks are taken as they stand.
void XmlContentHandler::read_box(const SaxAttributes& attributes) {
  PdfBox* box = nullptr;
  const PdfBox* offset = nullptr;
  const char* text = nullptr;
  switch (state_) {
    case 5: box = &block_, text = "   *** Text Box l:%d t:%d w:%d h:%d at 72dpi\r\n"; break;
    case 7: box = &para_, text = "   *** Paragraph (Table) Box l:%d t:%d w:%d h:%d at 72dpi\r\n"; break;
    case 8: box = &para_, offset = &block_, text = "   *** Paragraph Box l:%d t:%d w:%d h:%d at 72dpi\r\n"; break;
    case 9: box = &line_, offset = &para_, text = "   *** Line Box l:%d t:%d w:%d h:%d at 72dpi\r\n"; break;
    case 10: box = &word_.box, offset = &line_, text = "   *** Word Box l:%d t:%d w:%d h:%d at 72dpi\r\n"; break;
    default: return;
  }
  const double scale = b_.box_scale();
  // Starts from a fresh box, so an attribute left out does not inherit the previous box's value.
  PdfBox v;
  for (const SaxAttribute& a : attributes) {
    if (a.name.empty()) continue;
    const int32_t n = pdfl_box_value(std::strtod(xml_single_byte(a.value).c_str(), nullptr), scale);
    // The first letter alone decides, so "width" works like "w"; a later attribute with the same
    // letter wins.
    switch (a.name[0]) {
      case u'x': v.left = n; break;
      case u'y': v.top = n; break;
      case u'w': v.width = n; break;
      case u'h': v.height = n; break;
      default: break;
    }
  }
  // The parent's stored box already includes its own parents' offsets, so one addition is enough,
  // provided the outer R came first. After conversion, a block at left 72, a paragraph at 10 and a
  // line at 5 give 72, 82 and 87.
  if (offset) {
    v.left += offset->left;
    v.top += offset->top;
  }
  *box = v;
  log_.Printf(text, v.left, v.top, v.width, v.height);
  if (state_ == 10) log_.Printf("   *** TextBlock:%d Para:%d Line:%d Word:%d\r\n", blocks_, paras_, lines_, words_);
}

// Handles both tags of an element; attributes is null for the end tag. Non-zero builder results
// that are checked here go back through xml_result and end the run.
int32_t XmlContentHandler::element(const std::u16string& name, const SaxAttributes* attributes) {
  const Element e = element_of(name);
  const bool start = attributes != nullptr;
  const bool text = b_.text_layer_on();
  switch (e) {
    case kDocformat:
      // Tests state_ rather than start: once a tag has moved the state off 0, a DOCFORMAT tag
      // finishes the document. Only startDocument sets it back to 0.
      if (state_ != 0) return xml_result(b_.Finish(true));
      if (!start) return 0;
      state_ = 1;
      for (const SaxAttribute& a : *attributes) {
        switch (attribute_of(a.name, {"title", "author", "date", "version", "pagecount"})) {
          case 0: title_ = xml_single_byte(a.value); break;
          case 1: author_ = xml_single_byte(a.value); break;
          case 2: date_ = xml_single_byte(a.value); break;
          case 3: version_ = xml_single_byte(a.value); break;
          case 4: pagecount_ = decimal(a.value); break;
          default: break;
        }
      }
      log_.Printf("CPDFLWrapper::GetDocFormatAttributes - title:%s author:%s date:%s version:%s pages:%d\r\n",
                  title_.c_str(), author_.c_str(), date_.c_str(), version_.c_str(), pagecount_);
      if (progress) progress(10);
      return 0;
    case kPage: {
      if (!start) {
        // The image comes last when the text is not to lie over it, after the page's words have
        // been handed to the builder. This condition is the opposite of the one at the start tag,
        // so with unchanged builder settings a page gets its image once.
        if (text && !b_.text_over_image()) {
          const int32_t r = b_.CreateImageElement();
          if (r) return xml_result(r);
        }
        return page_end_progress();
      }
      blocks_ = paras_ = lines_ = words_ = 0;
      state_ = 2;
      // page_ is not cleared between pages, so an attribute missing here keeps the value of the
      // page before.
      for (const SaxAttribute& a : *attributes) {
        switch (attribute_of(a.name, {"langid", "w", "h", "resolution", "imagefile"})) {
          case 0: page_.langid = int16_t(decimal(a.value)); break;
          case 1: page_.w = decimal(a.value); break;
          case 2: page_.h = decimal(a.value); break;
          case 3: page_.resolution = decimal(a.value); break;
          case 4: page_.imagefile = xml_single_byte(a.value); break;
          default: break;
        }
      }
      log_.Printf("CPDFLWrapper::GetPageAttributes - langid:%d width:%d height:%d resolution:%d imagefile %s\r\n",
                  page_.langid, page_.w, page_.h, page_.resolution, page_.imagefile.c_str());
      int32_t r = b_.SetupCurrentPDFPage(page_);
      if (r) return xml_result(r);
      // Without a text layer, or with text over the image, the image goes in before any word. The
      // builder is asked again because the page setup has run since text was read.
      if (!b_.text_layer_on() || b_.text_over_image()) {
        r = b_.CreateImageElement();
        if (r) return xml_result(r);
      }
      return 0;
    }
    case kTypefaceDef:
      if (!start) return 0;
      state_ = 4;
      if (text) {
        std::string id, face;
        for (const SaxAttribute& a : *attributes) {
          // The shared start "typeface" alone counts as the id, being first in the list.
          const int k = attribute_of(a.name, {"typefaceid", "typefacename"});
          if (k == 0) id = xml_single_byte(a.value);
          if (k == 1) face = xml_single_byte(a.value);
        }
        b_.AddTypeface(id, face);
      }
      return 0;
    case kText:
      // Each level restarts the counters below it, so the numbers logged for a word count within
      // its line, paragraph and block.
      if (start) ++blocks_, paras_ = lines_ = words_ = 0;
      state_ = 5;
      return 0;
    case kP:
      if (start) ++paras_, lines_ = words_ = 0;
      state_ = 8;
      return 0;
    case kL:
      if (start) ++lines_, words_ = 0;
      state_ = 9;
      return 0;
    case kW:
      if (start) {
        ++words_;
        word_.text.clear();
        state_ = 10;
        if (text) {
          // word_ is reused for every word; without this reset a bold word would leave the next
          // one bold when that one has no "b" attribute.
          word_.typeface_id = word_.point_size = word_.bold = word_.italic = word_.underline = 0;
          for (const SaxAttribute& a : *attributes) {
            switch (attribute_of(a.name, {"tf", "ps", "b", "i", "u", "ts", "ta", "tv"})) {
              case 0: word_.typeface_id = decimal(a.value); break;
              case 1: word_.point_size = int16_t(decimal(a.value)); break;
              case 2: word_.bold = decimal(a.value); break;
              case 3: word_.italic = decimal(a.value); break;
              case 4: word_.underline = decimal(a.value); break;
              default: break;
            }
          }
          log_.Printf("CPDFLWrapper::GetWordAttributes - typefaceID:%d font size:%d bold:%d italic:%d underscore:%d\r\n",
                      word_.typeface_id, word_.point_size, word_.bold, word_.italic, word_.underline);
        }
        return 0;
      }
      state_ = 10;
      if (text) {
        // By the end tag word_ is complete: attributes from the start tag, box from R, text from
        // S. The line's box is copied in now so that the builder gets both together.
        word_.line = line_;
        const int32_t r = b_.CreateTextElement(word_);
        if (r) return xml_result(r);
      }
      word_.text.clear();
      return 0;
    case kS:
      // Toggles without looking at start: a word goes 10, 12 at the opening S, 13 at the closing
      // one, then 10 at its own end. This relies on no state-setting element standing inside S.
      state_ = state_ == 12 ? 13 : 12;
      return 0;
    case kR:
      // R leaves state_ alone, so what follows it still belongs to the same element.
      if (start && text) read_box(*attributes);
      return 0;
    case kNone:
      return 0;
    default:
      state_ = state_of(e);
      return 0;
  }
}

int32_t XmlErrorHandler::report(Kind kind, int32_t at_line, int32_t at_column, const std::u16string& message,
                                int32_t code) {
  // After a cancel, errors are neither recorded nor logged, and 0 is returned.
  if (cancel) return 0;
  line = at_line;
  column = at_column;
  // Indexed by kind, so the order must follow that of Kind.
  static const char* const kTexts[] = {"SAX Error at line %d column %d -- %s",
                                       "SAX Fatal Error at line %d column %d -- %s",
                                       "SAX Ignorable Warning at line %d column %d -- %s"};
  log_.Printf(kTexts[kind], line, column, xml_single_byte(message).c_str());
  return code;
}

bool XmlTempfileCleanup::is_job_image(const std::string& path) const {
  const bool fold = fio_same_folder_case_insensitive();
  auto same = [fold](std::string a, std::string b) {
    if (fold) {
      // The cast matters: tolower is undefined for negative char values other than EOF.
      for (char& c : a) c = char(std::tolower(uint8_t(c)));
      for (char& c : b) c = char(std::tolower(uint8_t(c)));
    }
    return a == b;
  };
  const size_t cut = path.find_last_of("\\/");
  // The folder is compared with its closing separator, so temp_folder_ has to end in one. A bare
  // file name is refused.
  if (cut == std::string::npos || !same(path.substr(0, cut + 1), temp_folder_)) return false;
  std::string stem = xml_path_.substr(xml_path_.find_last_of("\\/") + 1);
  stem = stem.substr(0, stem.rfind('.'));
  const std::string name = path.substr(cut + 1);
  // The 6 stands for the underscore, at least one digit and ".tif"; it also keeps the unsigned
  // length below from wrapping. For job_12.tif that length is 10 - 3 - 5 = 2, giving "12".
  if (name.size() < stem.size() + 6 || !same(name.substr(0, stem.size() + 1), stem + "_") ||
      !same(name.substr(name.size() - 4), ".tif"))
    return false;
  const std::string digits = name.substr(stem.size() + 1, name.size() - stem.size() - 5);
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int32_t XmlTempfileCleanup::startElement(const std::u16string& name, const SaxAttributes& attributes) {
  if (!begins(name, "PAGE")) return 0;
  for (const SaxAttribute& a : attributes) {
    if (attribute_of(a.name, {"imagefile"}) != 0 || flags_.save_temp_files()) continue;
    const std::string file = xml_single_byte(a.value);
    // The path comes from the XML itself, so it must pass this test before fio_delete is reached.
    if (!is_job_image(file)) {
      log_.Printf("CTempfileCleanup - Not a page image of this job, kept: %s\r\n", file.c_str());
    } else if (fio_delete(file) == kFioOk) {
      log_.Printf("CTempfileCleanup - Deleting page image file %s\r\n", file.c_str());
    } else {
      log_.Printf("CTempfileCleanup - Failed to delete page image file %s\r\n", file.c_str());
    }
  }
  // A file kept or not deleted is only logged; the parse goes on to the remaining pages.
  return 0;
}
