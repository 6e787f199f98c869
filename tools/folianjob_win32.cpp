// The main job through the real program: a small COM client that has glyphora.exe (started
// hidden by COM from its registration) read one page and write its text. It takes zeljob's
// command line, fixes a text document in a temporary file, sets the page's parameters (the
// language, automatic orientation, deskew and zoning), runs the page with progress notes on
// standard error, and hands the text on as UTF-8 (the program writes the language's ANSI code
// page) to OUTPUT or standard output, with zeljob's exit codes; an OUTPUT ending ".rtf",
// ".htm" or ".html" gets the program's RTF or HTML document instead.
#include <windows.h>
#include <objbase.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/automation/folian_rules.h"
#include "app/output/lang_tables.h"
#include "glyphora.h"
#include "tools/zeljob_core.h"

namespace {

bool g_quiet = false;

bool replace_file(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0; }

// Progress notes: one line for each new tenth of the page.
struct ProgressNotes : ICallBack_ForFNE {
  int32_t last_tenth = -1;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICallBack_ForFNE)) {
      *out = static_cast<ICallBack_ForFNE*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP ReportProgressPercentage(FOLIAN_PROGRESS_PHASE, LONG percent, FOLIAN_BOOLEAN, ERROR_FOLIAN* answer) override {
    *answer = Error_FOLIAN_None;
    if (!g_quiet && percent / 10 > last_tenth) {
      last_tenth = percent / 10;
      std::fprintf(stderr, "glyphora: %ld %%\n", static_cast<long>(percent));
    }
    return S_OK;
  }
};

BSTR bstr(const std::string& s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
  return SysAllocString(w.c_str());
}

// The program's ANSI text in a code page, as UTF-8 with plain line ends.
std::string utf8_of(const std::string& ansi, UINT code_page) {
  const int n = MultiByteToWideChar(code_page, 0, ansi.data(), int(ansi.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  if (n > 0) MultiByteToWideChar(code_page, 0, ansi.data(), int(ansi.size()), &w[0], n);
  const int m = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(m), '\0');
  if (m > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &out[0], m, nullptr, nullptr);
  std::string plain;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    plain += out[i];
  }
  return plain;
}

// The exit code and line of a run's error code.
int exit_for(ERROR_FOLIAN e, std::string* message) {
  switch (e) {
    case Error_FOLIAN_InvalidInputFileFullPath:
    case Error_FOLIAN_ImageFileReadFail:
    case Error_FOLIAN_InvalidInputImageContent:
      *message = "the page cannot be read";
      return zeljob::kExitUsage;
    case Error_FOLIAN_InvalidInputInputImageResolution:
      *message = "the page's resolution is outside what the program reads";
      return zeljob::kExitUsage;
    case Error_FOLIAN_OCR_Internal:
      *message = "no text was found on the page";
      return zeljob::kExitNoText;
    default:
      *message = "the program's run failed with code " + std::to_string(int(e));
      return zeljob::kExitFailed;
  }
}

// The document the program writes for an OUTPUT name: RTF and HTML by their extension (the
// outside converter's flowing layouts), text otherwise and on standard output.
struct Kind {
  OUTPUT_FILE_FORMAT format;
  OUTPUT_LAYOUT_OR_TYPE layout;
};
Kind kind_of(const std::string& output) {
  const size_t dot = output.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : output.substr(dot);
  for (char& c : ext) c = char(std::tolower(uint8_t(c)));
  if (ext == ".rtf") return {FOLIAN_OUTPUT_FORMAT_RTF, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow};
  if (ext == ".htm" || ext == ".html") return {FOLIAN_OUTPUT_FORMAT_HTM, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow};
  return {FOLIAN_OUTPUT_FORMAT_TXT, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body};
}

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "glyphora: %s; nothing was written\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  zeljob::Options o;
  std::string message;
  if (!zeljob::parse_args(argc, argv, &o, &message)) {
    std::fprintf(stderr, "glyphora: %s\n%s", message.c_str(), zeljob::kUsage);
    return zeljob::kExitUsage;
  }
  g_quiet = o.quiet;
  zeljob::set_progress_quiet(o.quiet);
  if (folian::check_language(o.language, true) != 0) {
    std::fprintf(stderr, "glyphora: %s is not among the languages other programs can ask for (numbers 1 to %d)\n",
                 zeljob::language_label(o.language).c_str(), folian::kLastLanguage);
    return zeljob::kExitUsage;
  }
  if (o.resolution != 0 && !o.quiet) {
    std::fprintf(stderr, "glyphora: -r is not passed on: the program takes the page's own resolution\n");
  }
  char temp[MAX_PATH], out_path[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  GetTempFileNameA(temp, "fjb", 0, out_path);
  DeleteFileA(out_path);  // the program creates it

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IFolianEngine* engine = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FolianEngine, nullptr, CLSCTX_LOCAL_SERVER, IID_IFolianEngine,
                                reinterpret_cast<void**>(&engine));
  if (FAILED(hr)) {
    CoUninitialize();
    char code[16];
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
    return fail(zeljob::kExitFailed, std::string("the program cannot be started over COM (") + code + ")");
  }
  ERROR_FOLIAN err = Error_FOLIAN_None;
  BSTR out = bstr(out_path), page = bstr(o.page);
  const Kind kind = kind_of(o.output);
  engine->SetDocumentWideParameters(kind.format, out, FOLIAN_BOOLEAN_NO, kind.layout, FOLIAN_BOOLEAN_NO, &err);
  if (err == Error_FOLIAN_None) {
    engine->SetPageWideParameters(FOLIAN_INPUT_FORMAT_TIF, page, 0, BIT_DEPTH_SameAsInputImage, 300,
                                  BIT_DEPTH_SameAsInputImage, FOLIAN_OCRlanguageID(o.language), FOLIAN_Rotation_Auto,
                                  FOLIAN_BOOLEAN_YES, FOLIAN_BOOLEAN_NO, FOLIAN_PageDecomp_Auto,
                                  FOLIAN_RegionSelect_All, FOLIAN_TextDirection_Unknown, 1, 0, &err);
  }
  ProgressNotes notes;
  if (err == Error_FOLIAN_None) engine->RunFolianEngine(&notes, &err);
  SysFreeString(out);
  SysFreeString(page);
  engine->Release();
  CoUninitialize();

  std::ifstream f(out_path, std::ios::binary);
  const std::string ansi((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  f.close();
  DeleteFileA(out_path);
  if (err != Error_FOLIAN_None) return fail(exit_for(err, &message), message);
  if (kind.format != FOLIAN_OUTPUT_FORMAT_TXT) {  // the program's RTF or HTML file as it is
    const int rc = zeljob::deliver(o, ansi, replace_file, &message);
    return rc == zeljob::kExitOk ? rc : fail(rc, message);
  }
  const std::string text = utf8_of(ansi, UINT(exp_codepage_of_language(o.language)));
  if (text.find_first_not_of(" \n") == std::string::npos) return fail(zeljob::kExitNoText, "no text was found on the page");
  const int rc = zeljob::deliver(o, text, replace_file, &message);
  return rc == zeljob::kExitOk ? rc : fail(rc, message);
}
