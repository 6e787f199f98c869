// The formatter object and the handler classes of quirepress. Each object counts in the
// server module's locks while it lives, so the process ends a quiet period after the last
// one is released. The formatter keeps one SAX2 reader for its life; the content handler
// (XmlContentHandler over the page builder), the error handler and the clean-up handler are
// the portable handlers, installed into the reader for each parse through their COM adapters.
#include "Folian/quirepress/formatter_win32.h"

#include <msxml2.h>

#include <new>

#include "Folian/TQPDF/formatter_io.h"
#include "Folian/TQPDF/pdf_builder.h"
#include "Folian/TQPDF/sax_com_win32.h"
#include "Folian/TQPDF/xml_reader.h"
#include "Folian/server/server_start.h"
#include "platform/com/message_filter.h"
#include "quirepress.h"

namespace {

// IUnknown of an object with one interface: counted, deleted at the last Release, one lock of
// the server module while it lives.
template <typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) { server_lock(); }
  virtual ~ComObject() { server_unlock(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown || iid == iid_ ? static_cast<Interface*>(this) : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }

 private:
  const IID& iid_;
  volatile LONG refs_ = 1;
};

// Creates an object, hands out the asked interface and drops the creation's reference.
template <typename Object>
HRESULT create(REFIID iid, void** out) {
  Object* object = new (std::nothrow) Object();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->init();
  if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

std::string ansi(const wchar_t* w) {
  if (!w || !*w) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
  s.resize(s.size() - 1);
  return s;
}

class CTQPDFFormatter : public ComObject<ITQPDFFormatter> {
 public:
  CTQPDFFormatter()
      : ComObject(IID_ITQPDFFormatter),
        proc_(formatter_process()),
        pdf_(proc_.flags, proc_.log),
        builder_(pdf_, proc_.flags),
        content_(builder_, proc_.log),
        errors_(proc_.log) {
    pdf_.SetVersionText(proc_.version_text);
    content_.progress = [this](int32_t percent) { FireProgressUpdate(percent); };
  }
  ~CTQPDFFormatter() override {
    if (reader_) reader_->Release();
  }
  // The reader; a failure fails the creation.
  HRESULT init() { return sax_create_reader(&reader_); }

  HRESULT STDMETHODCALLTYPE GeneratePDFFile(BSTR input, BSTR output, ITQPDFFormatterEvents* events) override;
  HRESULT STDMETHODCALLTYPE SetDesiredResolution(LONG value) override {
    pdf_.settings.desired_resolution = int32_t(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDesiredResolution(LONG* value) override {
    if (!value) return E_POINTER;
    *value = LONG(pdf_.settings.desired_resolution);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetDesiredBitDepth(LONG value) override {
    pdf_.settings.desired_bits = int32_t(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDesiredBitDepth(LONG* value) override {
    if (!value) return E_POINTER;
    *value = LONG(pdf_.settings.desired_bits);
    return S_OK;
  }
  // Compression stays on whatever the caller asks.
  HRESULT STDMETHODCALLTYPE SetUseCompression(SHORT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUseCompression(SHORT* value) override {
    if (!value) return E_POINTER;
    *value = pdf_.settings.compression ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAddSearchableText(SHORT value) override {
    pdf_.settings.text_layer = value != 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAddSearchableText(SHORT* value) override {
    if (!value) return E_POINTER;
    *value = pdf_.settings.text_layer ? 1 : 0;
    return S_OK;
  }

  // Hands a percentage to the caller's sink; its S_FALSE sets both handlers' cancel flags.
  void FireProgressUpdate(int32_t percent) {
    if (!sink_) return;
    if (sink_->ProgressUpdate(SHORT(percent)) == S_FALSE) content_.cancel = errors_.cancel = true;
  }

 private:
  void reset_handlers() {
    content_.cancel = false;
    errors_.cancel = false;
    errors_.line = errors_.column = -1;
  }
  void delete_input(const std::string& path) {
    if (proc_.flags.save_temp_files()) return;
    DeleteFileA(path.c_str());
    proc_.log.Printf("   - Deleting input file %s\r\n", path.c_str());
  }
  HRESULT generate(BSTR input, BSTR output);

  FormatterProcess& proc_;
  ISAXXMLReader* reader_ = nullptr;
  CPDFLWrapper pdf_;
  PdflPageBuilder builder_;
  XmlContentHandler content_;
  XmlErrorHandler errors_;
  ITQPDFFormatterEvents* sink_ = nullptr;
};

HRESULT STDMETHODCALLTYPE CTQPDFFormatter::GeneratePDFFile(BSTR input, BSTR output, ITQPDFFormatterEvents* events) {
  CMessageFilter filter;
  if (events) events->AddRef();
  sink_ = events;
  const HRESULT hr = generate(input, output);
  if (sink_) sink_->Release();
  sink_ = nullptr;
  return hr;
}

HRESULT CTQPDFFormatter::generate(BSTR input, BSTR output) {
  CFormatterLog& log = proc_.log;
  const std::string xml = ansi(input);
  WIN32_FIND_DATAA found;
  const HANDLE find = xml.empty() ? INVALID_HANDLE_VALUE : FindFirstFileA(xml.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    log.Write("#### Error -- Unable to access input XML file!\r\n");
    return tqpdf_hresult(kTqpdfUnspecified);
  }
  FindClose(find);
  reset_handlers();
  pdf_.SetOutputFilename(ansi(output));

  int failed_step = 0;
  HRESULT hr = sax_parse_with(reader_, input, content_, &errors_, &failed_step);
  if (failed_step) {
    log.Printf(failed_step == 1 ? "#### Error 0x%08x m_spSAXReader->putContentHandler failed!\r\n"
                                : "#### Error 0x%08x m_spSAXReader->putErrorHandler failed!\r\n",
               unsigned(hr));
    return hr;
  }
  if (SUCCEEDED(hr)) {
    delete_input(xml);
    return S_OK;
  }
  const bool cancelled = content_.cancel;
  if (cancelled || is_tqpdf_error(hr)) {
    // The clean-up pass: the same XML once more, deleting the job's page images.
    pdf_.Finish(false);
    XmlTempfileCleanup cleanup(log, proc_.flags, fio_temp_folder(), xml);
    sax_parse_with(reader_, input, cleanup, nullptr);
    delete_input(xml);
    if (cancelled) log.Write("#### The caller stopped the run: no PDF written.\r\n");
    return cancelled ? E_ABORT : hr;
  }
  // The reader rejected the XML (or a PDF library call failed): the document is dropped, the
  // input stays as it is for the caller to look at.
  pdf_.Finish(false);
  log.Printf("#### Error 0x%08x -- the input XML file was not converted (line %d, column %d).\r\n", unsigned(hr),
             int(errors_.line), int(errors_.column));
  return hr;
}

// A content handler object of the object map: keeps the two file names.
class CContentHandler : public ComObject<IContentHandler> {
 public:
  CContentHandler() : ComObject(IID_IContentHandler) {}
  HRESULT init() { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOutputFilename(BSTR name) override {
    output_ = ansi(name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetInputFilename(BSTR name) override {
    input_ = ansi(name);
    return S_OK;
  }

 private:
  std::string input_, output_;
};

class CErrorHandler : public ComObject<IErrorHandler> {
 public:
  CErrorHandler() : ComObject(IID_IErrorHandler) {}
  HRESULT init() { return S_OK; }
};

}  // namespace

FormatterProcess& formatter_process() {
  static FormatterProcess process;
  return process;
}

std::string CFileVersionText(HMODULE module) {
  char path[MAX_PATH] = "";
  if (!GetModuleFileNameA(module, path, MAX_PATH)) return "version error";
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return "version error";
  std::string block(size, '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT info_size = 0;
  if (!GetFileVersionInfoA(path, 0, size, &block[0]) ||
      !VerQueryValueA(&block[0], "\\", reinterpret_cast<void**>(&info), &info_size) || !info ||
      info_size < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD)
    return "version error";
  char text[96];
  wsprintfA(text, "TQ PDF Formatter version %d.%d.%d.%d", int(HIWORD(info->dwFileVersionMS)),
            int(LOWORD(info->dwFileVersionMS)), int(HIWORD(info->dwFileVersionLS)), int(LOWORD(info->dwFileVersionLS)));
  return text;
}

HRESULT create_tqpdf_formatter(REFIID iid, void** out) { return create<CTQPDFFormatter>(iid, out); }
HRESULT create_content_handler(REFIID iid, void** out) { return create<CContentHandler>(iid, out); }
HRESULT create_error_handler(REFIID iid, void** out) { return create<CErrorHandler>(iid, out); }
