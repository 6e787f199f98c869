// The image dialogs as real windows on an Xvfb display. Adjust Image runs over a fixture page
// service: a grey or a bilevel source with specks, the page bitmap binarised from it, and an
// "mlt" file on disk, so what the dialog does to the page and the file is read back byte for
// byte; and over the program's page table, with a page opened from a file. The Save dialog is Wine's explorer dialog with our template: its quality controls
// show only for JPEG, and its check box is checked then for a colour page. PNGs of both.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/images/page_bitmap.h"
#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/dialogs/dialogs.h"
#include "app/shell/resources/image_dialog_ids.h"
#include "app/shell/dialogs/image_dialogs.h"
#include "app/shell/frame/image_services.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/testing/window_capture.h"
#include "platform/imaging/imaging_write.h"
#include "platform/imaging/page_saving.h"

namespace {

using shelltest::capture;

// Drives the dialogs as a user would and checks the page, the files and the settings they leave.
// FixturePage supplies an AdjustService backed by a small synthetic image, and run_adjust installs
// it, runs the modal dialog and hands its window to a step function that operates the controls.
// The steps mostly copy what they see into locals, which are checked after the dialog has closed.
// Other tests use the program's page table, a replaced IsaveHost and a box answerer; each puts
// shared state back at its end.
constexpr int32_t kW = 96, kH = 64;

// The window and its children painted now, so the picture shows the present state.
void paint_now(HWND window) { RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

// Binary mode keeps the bytes as they are on disk for exact comparison. A file that can't be
// opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string item_text(HWND dialog, int id) {
  char t[300] = {};
  GetDlgItemTextA(dialog, id, t, sizeof t);
  return t;
}

bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

// Setting a trackbar's position by message doesn't notify its parent, so the scroll message a
// user's drag would cause is sent by hand. Without it the labels and the pending flag wouldn't
// follow.
void move_slider(HWND dialog, int id, int32_t position) {
  SendDlgItemMessageA(dialog, id, TBM_SETPOS, TRUE, position);
  SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A page with two single-pixel specks and a 3-pixel dot beside a block of text-like ink.
struct FixturePage {
  bool grey;
  std::vector<uint8_t> source;  // brightness per pixel (the undespeckled source, as "cmp" keeps it)
  PageBitmap* bitmap = nullptr;
  std::string mlt;
  // Count calls made through the service, so a test can tell that a step ran exactly as often as
  // expected.
  int32_t saves = 0, loads = 0, analyses = 0;
  // The values of the last OK. -2 means that nothing was stored, since -1 is a real brightness:
  // automatic.
  int32_t stored[3] = {-2, -2, -2};
  AdjustService service;

  // Builds the source, derives the bitmap from it and writes the first file, so that Cancel has
  // something to reload. The callbacks capture this object, so it must stay in place while its
  // service is in use. Those left empty, such as repaint, are skipped by the dialog.
  FixturePage(bool is_grey, const std::string& name) : grey(is_grey), source(size_t(kW * kH), 230) {
    // A chequered block of 4 by 4 cells. Pixel (32, 20) gives 32/4 + 20/4 = 13, an odd number, so
    // it is dark; the tests use it as the text that has to survive despeckling.
    for (int32_t y = 20; y < 40; ++y)
      for (int32_t x = 32; x < 72; ++x) source[size_t(y * kW + x)] = uint8_t((x / 4 + y / 4) % 2 ? 20 : 230);
    source[5 * kW + 5] = 10;
    source[50 * kW + 80] = 10;
    // Offsets 0, 1 and one row make an L of the pixels (80, 10), (81, 10) and (80, 11).
    for (int32_t d : {0, 1, kW}) source[size_t(10 * kW + 80 + d)] = 10;  // a dot of 3 pixels
    bitmap = pbm_create(300, kW, kH, 0);
    mlt = shelltest::binary_folder() + name + ".mlt";
    binarize(-1);
    save();
    // The save above belongs to the preparation; from here the count covers the dialog's saves
    // alone.
    saves = 0;
    service.source_kind = grey ? 1 : 0;
    // State 1 marks the zones as made by page analysis, so each Apply and Cancel calls
    // analyse_page, which is counted below.
    service.zone_state = 1;
    service.binarize = [this](int32_t, int32_t brightness) { return binarize(brightness); };
    service.page_bitmap = [this] { return bitmap; };
    service.save_bilevel = [this] { return save(); };
    service.load_bilevel = [this] { return load(); };
    // Writes the values back into the service as well, so a second run of the dialog opens with
    // what the first one stored.
    service.store = [this](int32_t s, int32_t b, int32_t d, bool) {
      stored[0] = s, stored[1] = b, stored[2] = d;
      service.smoothing = s, service.brightness = b, service.despeckle = d;
    };
    service.analyse_page = [this] { ++analyses; };
  }
  ~FixturePage() { pbm_destroy(bitmap); }
  // Smoothing plays no part here. The threshold is the given brightness for a grey page and 128
  // for automatic or a bilevel one: values 10 and 20 become ink, 230 stays paper. The source is
  // never changed, which is why removed specks can return.
  int32_t binarize(int32_t brightness) {
    const int32_t t = grey && brightness >= 0 ? brightness : 128;
    for (int32_t y = 0; y < kH; ++y) {
      uint8_t* row = pbm_row(bitmap, y);
      // Ink bits are only added below, so the row has to be emptied first or ink from an earlier
      // threshold would stay.
      std::memset(row, 0, size_t(pbm_bytes_per_row(bitmap)));
      for (int32_t x = 0; x < kW; ++x)
        if (source[size_t(y * kW + x)] < t) row[x >> 3] = uint8_t(row[x >> 3] | 0x80 >> (x & 7));
    }
    return 0;
  }
  // Copies the page bitmap into a temporary one-bit image and writes it as TIFF, with the result
  // turned into the 0 or -1 that the service promises.
  int32_t save() {
    ++saves;
    KitBitmap bm{};
    kit_create(&bm, kW, kH, 1, kKitTopDown);
    for (int32_t y = 0; y < kH; ++y) kit_put_row(&bm, y, pbm_row(bitmap, y), pbm_bytes_per_row(bitmap));
    const int32_t r = kit_save_file(mlt.c_str(), &bm, kKitSaveTiff, 0, 0, nullptr);
    kit_free(&bm);
    return r == kKitOk ? 0 : -1;
  }
  // A file that can't be loaded returns -1 before any row of the page is touched. The call is
  // counted either way.
  int32_t load() {
    ++loads;
    KitBitmap bm{};
    if (kit_load(mlt.c_str(), &bm, 1, kKitRgb, 1) != kKitOk) return -1;
    for (int32_t y = 0; y < kH; ++y) pbm_put_row(bitmap, y, kit_row(&bm, y));
    kit_free(&bm);
    return 0;
  }
  // The whole image as bytes, so two states of the page can be compared at once.
  std::string rows() {
    std::string s;
    for (int32_t y = 0; y < kH; ++y) s.append(reinterpret_cast<char*>(pbm_row(bitmap, y)), size_t(pbm_bytes_per_row(bitmap)));
    return s;
  }
  // Reads a pixel in the same bit order as binarize: x = 80 is byte 10, shifted right by 7.
  bool ink(int32_t x, int32_t y) { return pbm_row(bitmap, y)[x >> 3] >> (7 - (x & 7)) & 1; }
};

// The dialog call blocks until it ends, so the deadline and the answering step are set up before
// it. The service pointer is cleared afterwards, because the fixture belongs to the test and would
// otherwise be left dangling.
INT_PTR run_adjust(FixturePage& page, std::function<void(HWND)> step) {
  adjust_set_service(&page.service);
  shelltest::Deadline deadline(60000, "image_dialogs_test_adjust");
  shelltest::DialogAnswer answer(std::move(step), 300);
  const INT_PTR r = ui_run_dialog(g_instance, IDD_ADJUST_IMAGE, nullptr, pbm_adjust_image_proc);
  adjust_set_service(nullptr);
  return r;
}

class ImageDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The sliders are common controls, so their window class has to be registered before a dialog
    // template can create them.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    shelltest::start_watchdog(300000, "image_dialogs_test: watchdog: a dialog was not answered");
  }
  void SetUp() override {
    shelltest::reset_shell(false);
    // Limits the despeckle slider to 0 to 5, a known value that the first test reads back from the
    // label at its end.
    WriteProfileStringA(g_app_name, "max_despeckle", "5");
  }
  void TearDown() override { shelltest::reset_shell(false); }
};

}  // namespace

// Changes both sliders, applies and then cancels. The page must equal its first state byte for
// byte and the file must never have been written.
TEST_F(ImageDialogs, AdjustImageOnAGreyPageApplyThenCancelChangesNothing) {
  FixturePage page(true, "adjust_grey");
  const std::string rows = page.rows(), file = read_file(page.mlt);
  g_settings_record.display_bilevel = 0;
  std::string caption, labels[4], warnings[4], most;
  bool enabling[4] = {};
  int32_t display_inside = -1;
  const INT_PTR r = run_adjust(page, [&](HWND d) {
    char t[200] = {};
    GetWindowTextA(d, t, sizeof t);
    caption = t;
    display_inside = g_settings_record.display_bilevel;
    enabling[0] = enabled(d, IDC_ADJ_SMOOTH) && enabled(d, IDC_ADJ_AUTOMATIC) && enabled(d, IDC_ADJ_MANUAL);
    enabling[1] = enabled(d, IDC_ADJ_BRIGHT_SLIDER);  // Automatic: the slider is off
    // A real click selects the button and sends its command to the dialog, which then enables the
    // brightness slider.
    SendMessageA(GetDlgItem(d, IDC_ADJ_MANUAL), BM_CLICK, 0, 0);
    enabling[2] = enabled(d, IDC_ADJ_BRIGHT_SLIDER) && enabled(d, IDC_ADJ_LIGHTEN);
    enabling[3] = enabled(d, IDC_ADJ_APPLY);
    most = item_text(d, IDC_ADJ_DESPECKLE_MAX);
    // The values surround the limits: 0 is off, 2 is the last size without a warning, 3 the first
    // with one, and 5 the end of the range. The loop leaves the slider at 5.
    const int32_t sizes[4] = {0, 2, 3, 5};
    for (int i = 0; i < 4; ++i) {
      move_slider(d, IDC_ADJ_DESPECKLE_SLIDER, sizes[i]);
      labels[i] = item_text(d, IDC_ADJ_DESPECKLE_GROUP);
      warnings[i] = item_text(d, IDC_ADJ_WARNING);
    }
    move_slider(d, IDC_ADJ_BRIGHT_SLIDER, 100);
    paint_now(d);
    capture(d, "image_adjust_grey");
    // Applies threshold 100 and despeckle 5, which changes the page, so the Cancel that follows
    // has something to undo.
    SendMessageA(d, WM_COMMAND, IDC_ADJ_APPLY, 0);
    SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(caption, "Adjust Image");
  EXPECT_EQ(display_inside, 1);
  EXPECT_EQ(g_settings_record.display_bilevel, 0) << "restored";
  EXPECT_TRUE(enabling[0]);
  EXPECT_FALSE(enabling[1]);
  EXPECT_TRUE(enabling[2]);
  EXPECT_TRUE(enabling[3]);
  EXPECT_EQ(most, "5");
  EXPECT_EQ(labels[0], "Despeckle: off");
  EXPECT_EQ(labels[1], "Despeckle: remove 2 pixel dots");
  EXPECT_EQ(warnings[1], "");
  EXPECT_EQ(warnings[2], "Removing too large dots may erase useful information from the image");
  EXPECT_EQ(labels[3], "Despeckle: remove 5 pixel dots");
  EXPECT_EQ(page.rows(), rows) << "Cancel puts the page back";
  EXPECT_EQ(read_file(page.mlt), file) << "Cancel leaves the file";
  EXPECT_EQ(page.saves, 0);
  EXPECT_EQ(page.analyses, 2) << "Apply and Cancel redo the zones made by page analysis";
}

// On a bilevel page just the despeckle slider matters. The test runs the dialog three times over
// one fixture: untouched, with size 3, and with size 0.
TEST_F(ImageDialogs, AdjustImageOnABilevelPageDespeckleComesBack) {
  FixturePage page(false, "adjust_bilevel");
  const std::string file = read_file(page.mlt);
  // Starting values are the opposite of the expected ones, so a step that never ran can't pass the
  // checks.
  bool colour_controls = true, apply_on = false;
  // OK untouched: the stored settings applied once and the file written once.
  INT_PTR r = run_adjust(page, [&](HWND d) {
    colour_controls = enabled(d, IDC_ADJ_SMOOTH) || enabled(d, IDC_ADJ_AUTOMATIC) || enabled(d, IDC_ADJ_BRIGHT_SLIDER);
    apply_on = enabled(d, IDC_ADJ_APPLY) && enabled(d, IDC_ADJ_DESPECKLE_SLIDER);
    paint_now(d);
    capture(d, "image_adjust_bilevel");
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_FALSE(colour_controls);
  EXPECT_TRUE(apply_on);
  // One save although nothing was touched: the dialog opens with its pending flag set, and OK
  // applies and writes once.
  EXPECT_EQ(page.saves, 1);
  EXPECT_EQ(read_file(page.mlt), file) << "despeckle 0 rewrites the same image";
  // Despeckle 3 with OK removes the specks and the dot; 0 with OK brings them back.
  for (int32_t size : {3, 0}) {
    SCOPED_TRACE(size);
    r = run_adjust(page, [&](HWND d) {
      // The second pass opens with the stored 3 and moves to 0, so it shows that the undespeckled
      // source is used and not the last result.
      move_slider(d, IDC_ADJ_DESPECKLE_SLIDER, size);
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(page.stored[2], size);
    // Read back from disk, so the checks below cover the file written by OK and not just the
    // bitmap in memory.
    page.load();
    EXPECT_EQ(page.ink(5, 5), size == 0);
    EXPECT_EQ(page.ink(80, 10), size == 0);
    EXPECT_EQ(page.ink(80, 50), size == 0);
    EXPECT_TRUE(page.ink(32, 20)) << "the text stays";
  }
  EXPECT_EQ(read_file(page.mlt), file);
}

// The program's own service: a bilevel page opened from a file keeps its undespeckled image in
// "cmp" once despeckled, so despeckle 0 brings the specks back, also after the page was left
// and entered again; the page's bitmap and "mlt" hold the despeckled image meanwhile.
TEST_F(ImageDialogs, AdjustImageOverThePageTableBringsSpecksBack) {
  // Only the fixture's bitmap is used here, as the content of the page file; its service is never
  // installed.
  FixturePage fixture(false, "adjust_table");
  const std::string dir = shelltest::fresh_program_folder("adjust_table");
  // Binary PBM packs eight pixels to a byte, highest bit first, with 1 as black. That matches the
  // bitmap's rows, so they go in unconverted: 96 pixels take 12 bytes.
  std::string pbm = "P4\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n";
  for (int32_t y = 0; y < kH; ++y)
    pbm.append(reinterpret_cast<char*>(pbm_row(fixture.bitmap, y)), size_t(pbm_bytes_per_row(fixture.bitmap)));
  shelltest::write_bytes(dir + "specks.pbm", pbm);
  PipeHost host{};
  host.assume_resolution = [](const char*, int32_t) { return int32_t(1); };
  pipe_set_host(host);
  pt_reset(&g_pt);
  g_pt.folder = dir;
  // Switched off so that no processing moves or changes the pixels that are checked by coordinates
  // later.
  g_settings_record.page_analysis = g_settings_record.auto_deskew = g_settings_record.detect_orientation = 0;
  g_settings_record.digital_camera = g_settings_record.reduce_resolution = 0;
  ASSERT_EQ(pipe_add_pages((dir + "specks.pbm").c_str()), 0);
  // Looks at the global page bitmap at each call, so it also sees the page after it was left and
  // entered again.
  const auto ink = [](int32_t x, int32_t y) { return (pbm_row(g_page_bitmap, y)[x >> 3] >> (7 - (x & 7)) & 1) != 0; };
  const auto mlt_ink = [&](int32_t x, int32_t y) {
    KitBitmap bm{};
    if (kit_load(pt_file_name(g_pt, kPageMlt, 0).c_str(), &bm, 1, kKitRgb, 1) != kKitOk) return false;
    const bool bit = (kit_row(&bm, y)[x >> 3] >> (7 - (x & 7)) & 1) != 0;
    // A one-bit file may store black as 0 or as 1, so the darker palette entry decides. With entry
    // 0 white and entry 1 black, a set bit is ink; with the entries swapped, a clear bit is.
    const bool dark_one = bm.palette[1][0] < bm.palette[0][0];
    kit_free(&bm);
    return bit == dark_one;
  };
  ASSERT_TRUE(ink(5, 5));
  for (int32_t size : {3, 0}) {
    SCOPED_TRACE(size);
    shelltest::Deadline deadline(60000, "image_dialogs_test_adjust_table");
    shelltest::DialogAnswer answer(
        [&](HWND d) {
          move_slider(d, IDC_ADJ_DESPECKLE_SLIDER, size);
          SendMessageA(d, WM_COMMAND, IDOK, 0);
        },
        300);
    // No service is set in this test, so the dialog fetches the program's own from the page table,
    // afresh on each pass.
    EXPECT_EQ(ui_run_dialog(g_instance, IDD_ADJUST_IMAGE, nullptr, pbm_adjust_image_proc), IDOK);
    EXPECT_EQ(g_pt.pages[0].despeckle, uint32_t(size));
    EXPECT_EQ(g_pt.pages[0].source_saved, 1u) << "the undespeckled page is kept";
    // Leaving the page and returning shows that the result holds beyond the bitmap that the dialog
    // worked on.
    pipe_leave_page(0);
    pipe_goto_page(0);
    for (auto [x, y] : {std::pair{5, 5}, {80, 10}, {80, 50}}) {
      EXPECT_EQ(ink(x, y), size == 0) << x << "," << y;
      EXPECT_EQ(mlt_ink(x, y), size == 0) << x << "," << y;
    }
    EXPECT_TRUE(ink(32, 20)) << "the text stays";
  }
  // The page table and its host are global, so both are emptied for the tests that follow.
  pipe_empty_page_table();
  pipe_set_host(PipeHost{});
}

TEST_F(ImageDialogs, SaveDialogShowsQualityOnlyForJpeg) {
  g_settings_record.qfactor = 11;
  // A local host stands in for the installed one: it offers a single page with a 24-bit source,
  // while its ask_path still opens the real dialog.
  IsaveHost host;
  host.page_count = 1;
  host.current = 0;
  KitBitmap colour{};
  ASSERT_EQ(kit_create(&colour, 40, 30, 24, kKitTopDown), kKitOk);
  host.page = [&](int32_t) {
    IsavePage p;
    p.source = &colour;
    p.depth_code = 3;
    return p;
  };
  bool quality_tiff = true, quality_jpeg = false, checked_tiff = true, checked_jpeg = false, check_on = false;
  int32_t position = 0;
  std::string check_text, path = shelltest::binary_folder() + "saved_page.jpg";
  // An existing file would bring up the overwrite question, which the step below doesn't answer.
  std::remove(path.c_str());
  host.ask_path = [&](int32_t, bool* source, std::string* out, int32_t* format) {
    shelltest::Deadline deadline(90000, "image_dialogs_test_save");
    shelltest::DialogAnswer answer([&](HWND d) {
      HWND child = shelltest::find_control(d, IDC_SAVE_SOURCE);
      check_on = IsWindowEnabled(child) != 0;
      char t[100] = {};
      GetWindowTextA(child, t, sizeof t);
      check_text = t;
      // The check box lies in the template's child window, so its parent is the window that holds
      // the quality controls; `d` is the common dialog around it.
      HWND dlg = GetParent(child);
      quality_tiff = IsWindowVisible(GetDlgItem(dlg, IDC_SAVE_QUALITY)) != 0;
      checked_tiff = IsDlgButtonChecked(dlg, IDC_SAVE_SOURCE) == BST_CHECKED;
      position = int32_t(SendDlgItemMessageA(dlg, IDC_SAVE_QUALITY, TBM_GETPOS, 0, 0));
      HWND types = shelltest::find_control(d, 0x470);  // the type combo box
      // Selecting an entry by message sends no notification, so the combo box's own message
      // follows by hand. Index 2 counts from 0 and is the third type, JPEG.
      SendMessageA(types, CB_SETCURSEL, 2, 0);
      SendMessageA(GetParent(types), WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
      quality_jpeg = IsWindowVisible(GetDlgItem(dlg, IDC_SAVE_QUALITY)) != 0;
      checked_jpeg = IsDlgButtonChecked(dlg, IDC_SAVE_SOURCE) == BST_CHECKED;
      paint_now(d);
      capture(d, "image_save_dialog_jpeg");
      SendMessageA(d, CDM_SETCONTROLTEXT, 0x47C, reinterpret_cast<LPARAM>(path.c_str()));
      // Posted rather than sent, so the step returns before the dialog handles OK and closes.
      PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    // 11 lies outside 1 to 10, so the hook has to fall back to 8, both on the slider and in the
    // record.
    g_settings_record.qfactor = 11;
    return isave_ask_with_source(nullptr, source, out, format);
  };
  IsaveHost* before = isave_host();
  isave_set_host(&host);
  EXPECT_EQ(isave_current_page_dialog(), 0);
  // The local host ends with this test, so the earlier one has to be put back.
  isave_set_host(before);
  kit_free(&colour);
  EXPECT_TRUE(check_on);
  EXPECT_EQ(check_text, "&Greyscale / &Color");
  EXPECT_FALSE(quality_tiff);
  EXPECT_FALSE(checked_tiff);
  // Read from the slider while it was still hidden: its position is set at the start whatever the
  // type.
  EXPECT_EQ(position, 8) << "11 shown as 8";
  EXPECT_TRUE(quality_jpeg);
  EXPECT_TRUE(checked_jpeg);
  EXPECT_EQ(g_settings_record.qfactor, 8);
  KitFileInfo info{};
  EXPECT_EQ(kit_file_info(path.c_str(), &info), kKitOk);
  EXPECT_EQ(info.format, kKitFmtJpeg);
  // 24 bits show that the colour source went into the file and not the bilevel page.
  EXPECT_EQ(info.bits_per_pixel, 24);
}

TEST_F(ImageDialogs, RefusedSaveShowsABoxOnlyWhenSomeoneIsThere) {
  // Static because the answerer captures nothing, and cleared because a static keeps its content
  // if the test is repeated.
  static std::vector<GatedBox> shown;
  shown.clear();
  ui_set_box_answerer([](const GatedBox& box) {
    shown.push_back(box);
    return IDOK;
  });
  isave_report_save_error(nullptr, kKitWriteFailed, "C:\\no\\page.tif");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error writing to output file C:\\no\\page.tif");
  EXPECT_EQ(g_last_error, 0);
  // From here the same call must add no box: the count stays at 1 and the error goes from 0 to
  // kErrImageSave.
  g_batch_mode = 1;  // an automation job: no box, the job's error 36
  isave_report_save_error(nullptr, kKitWriteFailed, "C:\\no\\page.tif");
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(ui_gated_boxes().empty());
  EXPECT_EQ(g_last_error, kErrImageSave);
  // Global state again; left at 1 it would silence the boxes of later tests.
  g_batch_mode = 0;
  ui_set_box_answerer(nullptr);
}

// Takes the answer through its three cases: no dialog gives 0, a running dialog gives 1, and a set
// stop flag gives 0 again.
TEST_F(ImageDialogs, FilterContinueAnswersFromTheProgressDialog) {
  EXPECT_EQ(pbm_filter_continue(), 0) << "no progress dialog: stop";
  ui_progress(1, 0);
  EXPECT_EQ(pbm_filter_continue(), 1);
  g_progress_dialog->stop = 1;  // Stop pressed
  EXPECT_EQ(pbm_filter_continue(), 0);
  ui_progress(3, 0);
}
