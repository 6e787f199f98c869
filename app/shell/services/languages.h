// The language tables of the program: recognition-language numbers with their three-letter
// codes and the catalog ids of their names, the codes of the user-interface language
// libraries, and the Windows character set of each language.
#pragma once
#include <cstdint>

struct LanguageRow {
  uint8_t number;
  const char* code;  // null for the numbers without a code
};

// Every language number the program knows, in ascending order.
const LanguageRow* rec_languages(int32_t* count);

// The three-letter code of a language number, or null.
const char* rec_language_code(int32_t language);

// The catalog group and index of a language's name: 0x1200 + (n - 40) from 40 on, else
// 0x1700 + (n + 112).
void msg_language_name_id(int32_t language, uint32_t* group, uint32_t* index);

// The UI language a library code stands for (any case); 1 for codes it does not know.
int32_t ui_ui_language_of_code(const char* code);
// The UI language of a library file name "msg???.r32": -1 for names of 9 characters or fewer,
// 0 for "hex", else as ui_ui_language_of_code.
int32_t ui_ui_language_of_file(const char* name);

// Windows character set of a language number (0 Western).
int32_t ui_charset_for_language(int32_t language);
