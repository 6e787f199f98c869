// Keeps the documents of a test program and hands them to the readers at its end (see
// rtf_readers.h): a gtest environment whose TearDown runs the conversions and checks the words.
#include "app/output/testing/rtf_readers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/missing.h"

namespace outtest {
namespace {

struct Kept {
  std::string name;
  std::vector<std::string> words;
};

std::string dir() {
  const char* bin = std::getenv("GLYPHORA_BINARY_DIR");
  return std::string(bin ? bin : ".") + "/test_output/rtf_readers";
}

std::vector<Kept>& kept() {
  static std::vector<Kept> k;
  return k;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text without its bytes above 127 and without "~" (the substitution character).
std::string ascii_of(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 128 && c != '~') out += c;
  return out;
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool readers() {
  static const bool all = have("soffice") && have("unrtf") && have("pdftotext");
  return all;
}

class Readers : public ::testing::Environment {
 public:
  void TearDown() override {
    if (kept().empty()) return;
    if (!readers()) return;  // each test that kept a document was marked (keep_for_readers)
    const std::string d = dir();
    // One office run converts every document.
    std::string cmd = "cd '" + d + "' && HOME='" + d + "' soffice --headless --convert-to pdf --outdir '" + d + "'";
    for (const Kept& k : kept()) cmd += " '" + k.name + ".rtf'";
    cmd += " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    for (const Kept& k : kept()) {
      const std::string base = d + "/" + k.name;
      const std::string pdf_text = "pdftotext -layout '" + base + ".pdf' '" + base + ".pdf.txt' 2>/dev/null";
      EXPECT_EQ(std::system(pdf_text.c_str()), 0) << k.name;
      const std::string unrtf = "unrtf --text '" + base + ".rtf' > '" + base + ".unrtf.txt' 2>/dev/null";
      EXPECT_EQ(std::system(unrtf.c_str()), 0) << k.name;
      for (const char* ext : {".pdf.txt", ".unrtf.txt"}) {
        std::string text = slurp(base + ext);
        std::vector<std::string> want = k.words;
        if (std::string(ext) == ".unrtf.txt") {
          // unrtf opens with a comment block of lines starting "###", writes Latin-1 and
          // takes the fallback byte of a Unicode character: its words are compared by their
          // ASCII letters.
          std::stringstream in(text);
          std::string line, body;
          while (std::getline(in, line))
            if (line.rfind("###", 0) != 0 && line.rfind("-----", 0) != 0) body += line + "\n";
          text = ascii_of(body);
          want.clear();
          for (const std::string& w : k.words)
            if (!ascii_of(w).empty()) want.push_back(ascii_of(w));
        }
        std::string missing;
        std::vector<std::string> got = words_of(text);
        if (std::string(ext) == ".unrtf.txt")
          for (std::string& w : got) w = ascii_of(w);
        EXPECT_TRUE(words_in_order(got, want, &missing))
            << k.name << ext << ": \"" << missing << "\" missing from\n" << text;
      }
    }
  }
};

const bool kRegistered = (::testing::AddGlobalTestEnvironment(new Readers), true);

}  // namespace

void keep_for_readers(const std::string& name, const std::string& rtf, const std::vector<std::string>& words) {
  (void)kRegistered;
#ifdef _WIN32
  // The readers run in the native build only.
  (void)name, (void)rtf, (void)words;
  return;
#else
  // Without the readers the calling test is skipped, or under CI fails, when it has run.
  if (!readers()) GLYPH_MISSING() << "soffice, unrtf or pdftotext: " << name << " not read";
  const std::string d = dir();
  std::system(("mkdir -p '" + d + "'").c_str());
  std::ofstream(d + "/" + name + ".rtf", std::ios::binary) << rtf;
  for (const Kept& k : kept())
    if (k.name == name) return;
  kept().push_back({name, words});
#endif
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dots = c == '.' && ((i + 1 < text.size() && text[i + 1] == '.') || (i > 0 && text[i - 1] == '.'));
    if (dots || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

bool words_in_order(const std::vector<std::string>& got, const std::vector<std::string>& want, std::string* missing) {
  size_t at = 0;
  for (const std::string& w : want) {
    while (at < got.size() && got[at] != w) ++at;
    if (at == got.size()) {
      if (missing) *missing = w;
      return false;
    }
    ++at;
  }
  return true;
}

}  // namespace outtest
