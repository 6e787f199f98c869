// Next and Back of the wizard's pages as a function of the image source.
#include "app/periphery/wizard_steps.h"

int32_t wiz_next_page(int32_t page, int32_t source) {
  if (page < 1 || page >= 6) return 0;
  if (page == 2 && source == kWizSourceFile) return 4;
  return page + 1;
}

int32_t wiz_back_page(int32_t page, int32_t source) {
  if (page <= 1 || page > 6) return page == 1 ? 1 : 0;
  if (page == 4 && source != kWizSourceScanner) return 2;
  return page - 1;
}
