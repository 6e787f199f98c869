// Word forms of a spelling dictionary: affix conditions and stripping, the flag kinds and
// numbered flag sets, forms that may not stand alone, and the cap on added letters.
#include "data/lexicon/affixes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string utf8(const std::vector<uint32_t>& w) {
  std::string s;
  for (uint32_t c : w) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(0xC0 | c >> 6);
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

std::set<std::string> forms(const std::string& dic, const std::string& aff, size_t max_add = 99,
                            std::set<std::string>* stems = nullptr) {
  std::set<std::string> out;
  EXPECT_TRUE(affixes::expand(dic, aff, "UTF-8", max_add, [&](const std::vector<uint32_t>& w, bool stem) {
    out.insert(utf8(w));
    if (stem && stems) stems->insert(utf8(w));
  }));
  return out;
}

// Hungarian-like: flags named by number (AF), a suffix whose form needs a further affix.
const char kAff[] =
    "SET UTF-8\n"
    "NEEDAFFIX u\n"
    "AF 2\n"
    "AF AB # 1\n"
    "AF Bu # 2\n"
    "SFX A Y 3\n"
    "SFX A 0 ja [^aeiouó]\n"
    "SFX A 0 ja/u [aeiouó]\n"
    "SFX A ó avát ó\n"
    "SFX B N 1\n"
    "SFX B 0 ban .\n"
    "PFX P Y 1\n"
    "PFX P 0 meg .\n";

TEST(Affixes, ReadsNumberedFlagSetsConditionsAndStripping) {
  std::set<std::string> stems;
  const auto f = forms("3\nhajt/1\njelszó/1\ntájékoztat\n", kAff, 99, &stems);
  const std::set<std::string> want = {"hajt", "hajtja", "hajtban", "jelszó", "jelszavát", "jelszóban",
                                      "tájékoztat"};
  EXPECT_EQ(want, f);  // "jelszója" needs a further affix: left out
  EXPECT_EQ((std::set<std::string>{"hajt", "jelszó", "tájékoztat"}), stems);
}

TEST(Affixes, LeavesOutStemsThatNeedAnAffixAndCrossesPrefixes) {
  const char aff[] = "NEEDAFFIX u\nSFX A Y 1\nSFX A 0 ja .\nPFX P Y 1\nPFX P 0 meg .\n";
  EXPECT_EQ((std::set<std::string>{"hajtja", "meghajtja", "meghajt"}), forms("1\nhajt/APu\n", aff));
}

TEST(Affixes, ReadsLongAndNumberFlags) {
  const char long_aff[] = "FLAG long\nSFX Aa Y 1\nSFX Aa 0 ak .\nSFX Bb Y 1\nSFX Bb 0 ok .\n";
  EXPECT_EQ((std::set<std::string>{"ház", "házak", "házok"}), forms("1\nház/AaBb\n", long_aff));
  // number flags, among them 0 (a Turkish affix file numbers its classes from 0)
  const char num_aff[] = "FLAG num\nSFX 0 N 1\nSFX 0 0 dır .\nSFX 12 N 1\nSFX 12 0 lar .\n";
  EXPECT_EQ((std::set<std::string>{"kapalı", "kapalıdır", "kapalılar"}), forms("1\nkapalı/0,12\n", num_aff));
}

TEST(Affixes, CapsTheLettersAnAffixAdds) {
  const char aff[] = "SFX A Y 2\nSFX A 0 k .\nSFX A 0 jainak .\n";
  EXPECT_EQ((std::set<std::string>{"fa", "fak"}), forms("1\nfa/A\n", aff, 3));
}

TEST(Affixes, UnknownEncodingFails) {
  EXPECT_FALSE(affixes::expand("1\na\n", "", "no-such-encoding", 9, [](const std::vector<uint32_t>&, bool) {}));
}

}  // namespace
