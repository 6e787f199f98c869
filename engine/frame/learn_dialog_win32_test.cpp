// The Learn dialog as a real window (under Wine, on an Xvfb display): a scripted session opens
// it, draws a three-character word from a double of the decision stage's learn accessors, and
// answers through the wait loop with clicks posted by a timer (accept, delete, undo, finish),
// then closes it. The drawn word is read back from the screen and kept as learn_dialog.bmp in
// the build tree. A second session learns a real word of a page through the decision stage's
// own accessors and the page word loop (its picture kept as learn_dialog_word.bmp).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/api.h"
#include "engine/frame/instance.h"
#include "engine/frame/learn_dialog.h"
#include "engine/wordcorrect/learn.h"
#include "engine/wordcorrect/page_loop.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/testing/module_handle_win32.h"

namespace {

// The word being learnt: three solid 10 x 16 characters, 2 pixels apart.
struct FakeWord {
  int16_t box[4] = {0, 0, 15, 33};
  int16_t cells[3][4] = {{0, 0, 16, 10}, {0, 12, 16, 22}, {0, 24, 16, 34 - 1}};
  uint32_t bits[16];
  std::u16string texts[3] = {u"a", u"bcdefghijklmnopqrstu", u"v"};  // the second: 20 codes
  int32_t current = 0;
  int32_t undo = 0;
  struct Answer {
    int32_t pos, answer;
    std::string text;
  };
  std::vector<Answer> answers;
} g_word;

FakeWord* word(void* w) { return static_cast<FakeWord*>(w); }
int32_t len(void*) { return 3; }
int32_t cur(void* w) { return word(w)->current; }
const int16_t* box(void* w) { return word(w)->box; }
const int16_t* cell(void* w, int32_t p) { return p >= 0 && p < 3 ? word(w)->cells[p] : nullptr; }
const uint32_t* bitmap(void* w, int32_t* width, int32_t* height, int32_t) {
  *width = 10, *height = 16;
  return word(w)->bits;
}
std::vector<UCOD> g_text;
const UCOD* text(void* w, int32_t p) {
  g_text.assign(word(w)->texts[p].begin(), word(w)->texts[p].end());
  g_text.push_back(0);
  return g_text.data();
}
int32_t set_text(void* w, int32_t p, const UCOD* t, int32_t, int32_t answer) {
  std::string s;
  for (; *t; ++t) s.push_back(static_cast<char>(*t));
  word(w)->answers.push_back({p, answer, s});
  return 0;
}
int32_t undo(void* w) { return word(w)->undo; }

// An address as the callback's argument (the data passed lives on the stack).
intptr_t address(const void* p) { return reinterpret_cast<intptr_t>(p); }

// The button the timer clicks while the wait loop runs.
int32_t g_click = 0;
void CALLBACK click(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = static_cast<HWND>(ldlg_window());
  if (dialog && g_click) PostMessageA(GetDlgItem(dialog, g_click), BM_CLICK, 0, 0);
}

// Waits for the answer while the timer clicks `button`.
int32_t answer_by(int32_t button) {
  g_click = button;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, click);
  const int32_t r = shim_learn_callback(&g_word, 6, 0);
  KillTimer(nullptr, timer);
  g_click = 0;
  return r;
}

void pump() {
  MSG msg;
  for (int32_t i = 0; i < 20; ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(10);
  }
}

// The window's pixels as shown (24-bit, bottom-up rows), written as a BMP when a path is given.
std::vector<uint8_t> capture(HWND window, int32_t* w, int32_t* h, const char* path) {
  RECT r;
  GetWindowRect(window, &r);
  *w = r.right - r.left, *h = r.bottom - r.top;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = *w;
  bi.bmiHeader.biHeight = *h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, *w, *h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const size_t stride = (size_t(*w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> pixels(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + stride * size_t(*h));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(nullptr, screen);
  if (path) {
    if (FILE* f = std::fopen(path, "wb")) {
      BITMAPFILEHEADER fh{};
      fh.bfType = 0x4D42;
      fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
      fh.bfSize = fh.bfOffBits + static_cast<DWORD>(pixels.size());
      std::fwrite(&fh, sizeof fh, 1, f);
      std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
      std::fwrite(pixels.data(), 1, pixels.size(), f);
      std::fclose(f);
    }
  }
  return pixels;
}

int32_t count_colour(const std::vector<uint8_t>& px, int32_t w, int32_t h, COLORREF c) {
  const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
  int32_t n = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = px.data() + size_t(y) * stride + size_t(x) * 3;
      n += p[2] == GetRValue(c) && p[1] == GetGValue(c) && p[0] == GetBValue(c);
    }
  return n;
}

class LearnDialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_word = FakeWord{};
    for (uint32_t& row : g_word.bits) row = 0xFFC00000u;  // ten pixels from the left
    learn_access() = LearnAccess{len, cur, box, cell, bitmap, text, set_text, undo};
    saved_ = g_eng;
    g_eng.module_handle = zeltest::this_module();
    g_eng.string_callback = nullptr;
    g_eng.pump_switch = 0;
    // An identity code table for the printable ASCII codes.
    std::memset(g_eng.code_table, 0, sizeof g_eng.code_table);
    for (int32_t c = 32; c < 127; ++c) {
      g_eng.code_table[c] = static_cast<uint8_t>(c);
      g_eng.code_table[1280 + 2 * c + 1] = static_cast<uint8_t>(c);
    }
    owner_ = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    g_eng.owner_window = owner_;
  }
  void TearDown() override {
    shim_learn_callback(&g_word, 2, 0);
    DestroyWindow(owner_);
    g_eng = saved_;
    learn_access_reset();
  }
  std::string correction() {
    char t[64] = {};
    GetDlgItemTextA(static_cast<HWND>(ldlg_window()), kLearnCorrection, t, sizeof t);
    return t;
  }
  EngineGlobals saved_;
  HWND owner_ = nullptr;
};

TEST_F(LearnDialogWindow, ScriptedSessionThroughTheWaitLoop) {
  EXPECT_EQ(api_learn_callback(), &shim_learn_callback);  // what every instance gets
  ASSERT_EQ(shim_learn_callback(&g_word, 1, 0), 0);
  EXPECT_EQ(shim_learn_callback(&g_word, 1, 0), -1);  // one dialog at a time
  EXPECT_EQ(shim_learn_callback(&g_word, 11, 0), -100);
  HWND dialog = static_cast<HWND>(ldlg_window());
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowEnabled(owner_));

  const std::u16string logged = u"learnt ";
  std::vector<UCOD> codes(logged.begin(), logged.end());
  codes.push_back(0);
  const UCOD* p = codes.data();
  EXPECT_EQ(shim_learn_callback(&g_word, 10, address(&p)), 0);

  // The word, the second character current: its reading cut to 15 codes.
  g_word.current = 1;
  ASSERT_EQ(shim_learn_callback(&g_word, 4, 0), 0);
  EXPECT_EQ(correction(), "bcdefghijklmnop");
  pump();
  int32_t w = 0, h = 0;
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  const std::string shot = std::string(dir ? dir : ".") + "/learn_dialog.bmp";
  const auto pixels = capture(dialog, &w, &h, shot.c_str());
  // Colour display (Xvfb at 24 bits): the current character in the highlight brush, the
  // other two in the normal brush, about twice as many pixels.
  const int32_t hi = count_colour(pixels, w, h, RGB(0, 0, 78));
  const int32_t normal = count_colour(pixels, w, h, RGB(0, 128, 128));
  EXPECT_GT(hi, 100);
  EXPECT_GT(normal, hi + hi / 2);

  // Accept with the reading corrected.
  SetDlgItemTextA(dialog, kLearnCorrection, "b");
  EXPECT_EQ(answer_by(kLearnAccept), 1);
  // Delete; undo (enabled: the decision stage can undo one step); finish.
  EXPECT_EQ(answer_by(kLearnDelete), 1);
  g_word.undo = 1;
  EXPECT_EQ(answer_by(kLearnUndo), 1);
  EXPECT_EQ(answer_by(kLearnFinish), 1);
  ASSERT_EQ(g_word.answers.size(), 4u);
  EXPECT_EQ(g_word.answers[0].answer, 5);
  EXPECT_EQ(g_word.answers[0].text, "b");
  EXPECT_EQ(g_word.answers[0].pos, 1);
  EXPECT_EQ(g_word.answers[1].answer, 2);
  EXPECT_EQ(g_word.answers[2].answer, 6);
  EXPECT_EQ(g_word.answers[3].answer, 4);

  // Finished: drawing and the log are no-ops until the dialog closes.
  g_word.current = 2;
  EXPECT_EQ(shim_learn_callback(&g_word, 4, 0), 0);
  EXPECT_EQ(correction(), "b");
  uint16_t range[2] = {7, 7};
  EXPECT_EQ(shim_learn_callback(&g_word, 8, address(range)), 0);
  EXPECT_EQ(range[0], 7);
  EXPECT_EQ(shim_learn_callback(&g_word, 2, 0), 0);
  EXPECT_EQ(ldlg_window(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(shim_learn_callback(&g_word, 2, 0), 0);  // not open: nothing to do
}

TEST_F(LearnDialogWindow, ACellRightOfTheWordBoxIsNotDrawn) {
  ASSERT_EQ(shim_learn_callback(&g_word, 1, 0), 0);
  g_word.cells[2][3] = 40;  // beyond the word box's right edge 33
  EXPECT_EQ(shim_learn_callback(&g_word, 4, 0), -1);
}

// The page word loop learns the word "ab" of a page through the dialog: its first character
// is shown (its glyph drawn from the glyph bank, its reading in the correction box),
// corrected to "e" and accepted, the second accepted as read.
struct PageSession {
  std::vector<std::pair<int32_t, std::string>> answers;  // answer and text per question
  std::string first_reading;
  int32_t highlighted = 0, normal = 0;
  bool shot = false;
} g_session;
LearnAccess g_stage;

int32_t record_answer(void* w, int32_t p, const UCOD* t, int32_t flags, int32_t answer) {
  std::string s;
  for (const UCOD* c = t; *c; ++c) s.push_back(static_cast<char>(*c));
  g_session.answers.push_back({answer, s});
  return g_stage.set_cell_text(w, p, t, flags, answer);
}

void CALLBACK answer_tick(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = static_cast<HWND>(ldlg_window());
  if (!dialog) return;
  if (!g_session.shot) {
    g_session.shot = true;
    char t[64] = {};
    GetDlgItemTextA(dialog, kLearnCorrection, t, sizeof t);
    g_session.first_reading = t;
    int32_t w = 0, h = 0;
    const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
    const std::string shot = std::string(dir ? dir : ".") + "/learn_dialog_word.bmp";
    const auto pixels = capture(dialog, &w, &h, shot.c_str());
    g_session.highlighted = count_colour(pixels, w, h, RGB(0, 0, 78));
    g_session.normal = count_colour(pixels, w, h, RGB(0, 128, 128));
    SetDlgItemTextA(dialog, kLearnCorrection, "e");
  }
  PostMessageA(GetDlgItem(dialog, kLearnAccept), BM_CLICK, 0, 0);
}

TEST_F(LearnDialogWindow, LearnsAWordOfThePage) {
  learn_access_install(learn_decision_access());  // the decision stage's accessors, as the run wires them
  g_stage = learn_access();
  learn_access().set_cell_text = record_answer;
  g_session = PageSession{};
  wctest::WordFixture f;
  auto& recs = f.page("ab");
  f.state()->learning = 1;
  f.ctx()->store->learn = shim_learn_callback;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, answer_tick);
  const int32_t r = pw_run_page(f.ctx(), recs.data(), static_cast<int32_t>(recs.size()), f.buffer());
  KillTimer(nullptr, timer);
  shim_learn_callback(f.ctx(), 2, 0);
  f.ctx()->store->learn = nullptr;
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g_session.first_reading, "a");
  // Both glyphs drawn from the glyph bank, the first one highlighted.
  EXPECT_GT(g_session.highlighted, 20);
  EXPECT_GT(g_session.normal, 20);
  ASSERT_EQ(g_session.answers.size(), 2u);
  EXPECT_EQ(g_session.answers[0].first, 5);
  EXPECT_EQ(g_session.answers[0].second, "e");
  EXPECT_EQ(g_session.answers[1].second, "b");
  std::u16string text;
  for (int16_t ch : f.word_chars()[0]) text += f.text_of(ch);
  EXPECT_EQ(text, u"eb");
}

}  // namespace
