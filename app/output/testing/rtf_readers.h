// The independent readers of the RTF documents the tests write: every document kept here is,
// when the test program ends, converted in one run of the office suite (headless, to PDF, then
// to text by the PDF text extractor, since the suite's own text export leaves frames out) and
// read by unrtf; each must give back its words, in order. Without the readers a test that
// keeps a document is skipped (under CI it fails: testing/missing.h).
#pragma once
#include <string>
#include <vector>

namespace outtest {

// Keeps a document under a name with the words its text must give, in order.
void keep_for_readers(const std::string& name, const std::string& rtf, const std::vector<std::string>& words);

// The words of a text, split at blanks and at runs of dots (leaders), in order.
std::vector<std::string> words_of(const std::string& text);
// Whether want appears in got in order (other words may come between).
bool words_in_order(const std::vector<std::string>& got, const std::vector<std::string>& want, std::string* missing);

}  // namespace outtest
