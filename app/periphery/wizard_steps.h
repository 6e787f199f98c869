// The OCR wizard's page order: six pages, where an image file as the source (5570) skips the
// scanner page both ways. Pages are numbered 1 to 6; 0 means the wizard ends.
#pragma once
#include <cstdint>

constexpr int32_t kWizSourceScanner = 5569, kWizSourceFile = 5570;

int32_t wiz_next_page(int32_t page, int32_t source);
int32_t wiz_back_page(int32_t page, int32_t source);
