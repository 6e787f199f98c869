// The program's side of the image saves and pictures, and the Adjust Image dialog. The Save
// dialog is the common explorer-style dialog extended by template 180 (the source check box
// and, for JPEG, the quality slider) through a hook; refused saves are reported by a box
// behind the box gate, and in an automation job by the sticky error 36 alone; pictures live
// in movable global memory. Adjust Image (template 190) redoes the current page's bilevel
// image with colour smoothing, a brightness threshold and despeckling, through an
// AdjustService that the program fills from its page table (tests fill it with a fixture).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/images/page_bitmap.h"

constexpr int32_t kErrImageSave = 36;  // the job's error for a refused image save

// The Save dialog: fills `path` (260 characters) and the kit format; non-zero when the user
// confirmed.
int32_t isave_ask_image_path(HWND owner, char* path, int32_t* kit_format);
// The same with the source flag: `source` in (a page of the range has a source image) and
// out (the check box, when the user confirmed).
bool isave_ask_with_source(HWND owner, bool* source, std::string* path, int32_t* kit_format);
UINT_PTR CALLBACK isave_dialog_hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void isave_show_quality(HWND dialog, bool show, bool initialise);
void isave_report_save_error(HWND owner, int32_t kit_result, const char* path);
// Connects the saves and pictures to the program: the pages through the page table's
// service, the settings' quality, the dialog, the error report and global memory.
void isave_install_host();

// What the Adjust Image dialog reads and changes of the current page.
struct AdjustService {
  int32_t source_kind = 0;  // 0 a bilevel source, 1 grey, 2 colour
  bool enlarged = false;
  int32_t zone_state = 0;   // 0 none, 1 made by page analysis, 2 edited
  int32_t smoothing = 0, brightness = -1, despeckle = 0;  // the page record's values
  // The page bitmap binarised again from the page's undespeckled source: 0 or -1.
  std::function<int32_t(int32_t smoothing, int32_t brightness)> binarize;
  std::function<PageBitmap*()> page_bitmap;
  std::function<int32_t()> save_bilevel;  // the page bitmap to "mlt": 0 or -1
  std::function<int32_t()> load_bilevel;  // the page bitmap from "mlt": 0 or -1
  // OK: the record's values stored; the display bitmap dropped; for a bilevel source the
  // view's image loaded from "mlt" while the undespeckled source stays in "cmp".
  std::function<void(int32_t smoothing, int32_t brightness, int32_t despeckle, bool store_smoothing)> store;
  std::function<void()> zones_out_of_date;
  std::function<void()> analyse_page;
  std::function<void()> repaint;
};
// The current page as the Adjust Image dialog reads and changes it (page_images.cpp).
AdjustService pipe_adjust_service();
// The service the dialog uses: the program's page table unless a test set another.
void adjust_set_service(AdjustService* service);

int32_t pbm_adjust_apply(int32_t despeckle, int32_t smoothing, int32_t brightness);
INT_PTR CALLBACK pbm_adjust_image_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The main window's image commands: 5912 and 362 save the current page or all pages as an
// image and mark the current page recognised, 5908 saves the graphic zones as a picture, 369
// opens Adjust Image on the current page.
void app_image_command(HWND window, int32_t id, LPARAM lparam);
