// Per-language character lists. Every list is ASCII 33-126, the signs of kPrintSigns and the
// letters of the language's row (both cases written out); Greek and Cyrillic languages keep
// the Latin letters too, since their texts quote Latin words and the decision stage chooses
// the alphabet word by word.
#include "data/charsets/charsets.h"

#include <algorithm>

namespace charsets {
namespace {

// Signs found in print of any language: « » ° § £ ¥ ¢ © ® ± × ÷ µ ¶ ² ³ ¼ ½ ¾ and the euro.
constexpr char16_t kPrintSigns[] = u"«»°§£¥¢©®±×÷µ¶²³¼½¾€";
// The number sign № of Cyrillic print, by the engine's code for it (the Cyrillic classifier
// data names it 1024; the text written out carries the sign itself).
constexpr uint16_t kNumberSign = 1024;

struct Row {
  int32_t language;
  const char16_t* letters;
};

constexpr char16_t kRussian[] =
    u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
constexpr char16_t kGreek[] =
    u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρσςτυφχψω"
    u"ΆΈΉΊΌΎΏάέήίόύώΪΫϊϋΐΰ";

const Row kRows[] = {
    {1, u""},                                    // English
    {6, u""},                                    // British
    {2, u"ÄÖÜäöüß"},                             // German
    {3, u"ÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸàâæçéèêëîïôœùûüÿ"},    // French
    {4, u"ÁÉÍÑÓÚÜáéíñóúü¡¿ªº"},                  // Spanish
    {5, u"ÀÈÉÌÍÎÒÓÙÚàèéìíîòóùúªº"},              // Italian
    {7, u"ÅÄÖÉåäöé"},                            // Swedish
    {8, u"ÆØÅÉæøåé"},                            // Danish
    {9, u"ÆØÅÉÓÒÔæøåéóòô"},                      // Norwegian
    {50, u"ÆØÅÉÓÒÔæøåéóòô"},                     // Nynorsk
    {10, u"ÉËÏÓÖÜÈÀÁéëïóöüèàá"},                 // Dutch
    {11, u"ÁÂÃÀÇÉÊÍÓÔÕÚÜáâãàçéêíóôõúüªº"},       // Portuguese
    {12, u"ÁÂÃÀÇÉÊÍÓÔÕÚÜáâãàçéêíóôõúüªº"},       // Brazilian
    {13, u"ÁÉÍÓÚÑÜÏáéíóúñüïªº"},                 // Galician
    {15, u"ÁÐÉÍÓÚÝÞÆÖáðéíóúýþæö"},               // Icelandic
    {17, kGreek},                                // Greek
    {18, u"ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽáčďéěíňóřšťúůýž"},     // Czech
    {19, u"ÁÉÍÓÖŐÚÜŰáéíóöőúüű"},                 // Hungarian
    {20, u"ĄĆĘŁŃÓŚŹŻąćęłńóśźż"},                 // Polish
    {21, u"ĂÂÎȘȚŞŢăâîșțşţ"},                     // Romanian
    {22, u"ÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽáäčďéíĺľňóôŕšťúýž"},  // Slovak
    {23, u"ČĆĐŠŽčćđšž"},                         // Croatian
    {24, u"АБВГДЂЕЖЗИЈКЛЉМНЊОПРСТЋУФХЦЧЏШабвгдђежзијклљмнњопрстћуфхцчџшČĆĐŠŽčćđšž"},  // Serbian
    {25, u"ČĆĐŠŽčćđšž"},                         // Slovenian
    {28, u"ÄÉËÈÊÖÜäéëèêöü"},                     // Luxembourgish
    {29, u"ÄÖÅŠŽäöåšž"},                         // Finnish
    {30, u"ÇĞİÖŞÜÂÎÛçğıöşüâîû"},                 // Turkish
    {31, u"ÆŒæœ"},                               // Latin
    {32, kRussian},                              // Russian
    {33, u"АБВГДЕЁЖЗІЙКЛМНОПРСТУЎФХЦЧШЫЬЭЮЯабвгдеёжзійклмнопрстуўфхцчшыьэюя"},  // Belarusian
    {34, u"АБВГҐДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯабвгґдеєжзиіїйклмнопрстуфхцчшщьюя"},  // Ukrainian
    {35, u"АБВГДЃЕЖЗЅИЈКЛЉМНЊОПРСТЌУФХЦЧЏШабвгдѓежзѕијклљмнњопрстќуфхцчџш"},  // Macedonian
    {36, u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЬЮЯабвгдежзийклмнопрстуфхцчшщъьюя"},  // Bulgarian
    {38, u"ÄÖÕÜŠŽäöõüšž"},                       // Estonian
    {39, u"ĄČĘĖĮŠŲŪŽąčęėįšųūž"},                 // Lithuanian
    {40, u"ĀČĒĢĪĶĻŅŠŪŽāčēģīķļņšūž"},             // Latvian
    {41, u"ÊËÉÈÎÏÔÛÚÁÓêëéèîïôûúáó"},             // Afrikaans
    {42, u"ÇËçë"},                               // Albanian
    {43, u"ÀÇÈÉÍÏÒÓÚÜàçèéíïòóúü·ªº"},            // Catalan
    {44, u"ÁÉÍÓÚáéíóú"},                         // Irish
    {45, u"ÀÈÌÒÙÁÉÓàèìòùáéó"},                   // Gaelic
    {46, u"ÑÜñü"},                               // Basque
    {47, u"ÂÊÎÔÛÙÜÑÉÈËÏâêîôûùüñéèëï"},           // Breton
    {48, u"ÂÊÎÔÛâêîôû"},                         // Cornish
    {49, u"ÂÊÉÔÛÚÄËÏÖÜâêéôûúäëïöü"},             // Frisian
    {51, u""},                                   // Indonesian
    {52, u""},                                   // Malay
    {53, u""},                                   // Swahili
    {54, u"Ññ"},                                 // Tagalog
    {59, u"Ññ"},                                 // Quechua
    {60, u"ÑÄÏÜñäïü"},                           // Aymara
    {61, u"ÁÐÍÓÚÝÆØáðíóúýæø"},                   // Faroese
    {68, u"ÇÊÎŞÛçêîşû"},                         // Kurdish
    {107, u"ĈĜĤĴŜŬĉĝĥĵŝŭ"},                      // Esperanto
    {132, u"ÂÊÎÔÛŴŶÄËÏÖÜÁÉÍÓÚÀÈÌÒÙâêîôûŵŷäëïöüáéíóúàèìòù"},  // Welsh
    {134, u""},                                  // Xhosa
    {136, u""},                                  // Zulu
    {138, u"ÀÁÈÉÍÒÓÚÇÏÜàáèéíòóúçïü"},             // Occitan
};

}  // namespace

std::vector<uint16_t> language_charset(int32_t language) {
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (r.language == language) row = &r;
  if (!row) return {};
  std::vector<uint16_t> out;
  auto add = [&out](char16_t c) {
    const uint16_t code = static_cast<uint16_t>(c);
    if ((code < 1280 || code == 8364) && std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
  };
  for (char16_t c = 33; c <= 126; ++c) add(c);
  for (const char16_t* p = kPrintSigns; *p; ++p) add(*p);
  bool cyrillic = false;
  for (const char16_t* p = row->letters; *p; ++p) {
    add(*p);
    cyrillic = cyrillic || (*p > kNumberSign && *p < 1120);
  }
  if (cyrillic) add(kNumberSign);
  out.push_back(0);
  return out;
}

}  // namespace charsets
