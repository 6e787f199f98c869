// The main window's title and the description of a page that it shows, and the busy text:
// a small progress dialog with one line of text and no bar.
#pragma once
#include <cstdint>

// The page's source file name (a scanned page: the scanner's model name), with "(reduced)"
// and the rotation after it; the empty text for an index outside the page table.
char* ui_page_description(char* buffer, uint32_t size, int32_t page);
void ui_set_title();
// With a text: opens the small progress dialog, hides its bar, shows the text and pumps
// once; with null: closes it.
void ui_busy_text(const char* text);
