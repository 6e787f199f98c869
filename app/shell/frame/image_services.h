// The page-image library as the program runs it: the shell's memory layer, error reporter and
// current page's resolution as the library's host; the bilevel-save host (the current page
// bitmap, the settings' graphics format and a Save dialog); and the filters' continue test,
// which pumps the progress dialog.
#pragma once
#include <cstdint>

#include "app/images/page_bitmap.h"

extern PageBitmap* g_page_bitmap;  // the current page's bilevel image, null without a page

// Installs both hosts (start-up, and tests).
void app_install_image_services();

// 1 to go on, 0 to stop: with a progress dialog open it pumps it and answers 0 once Stop was
// pressed; without one it beeps and answers 0.
int32_t pbm_filter_continue();
