// COM adapters between MSXML's SAX2 reader and the portable handlers: the content adapter turns
// each ISAXContentHandler call into a SaxEvents call (local names, attributes copied into
// UTF-16 strings), the error adapter asks the locator for line and column and hands them to
// XmlErrorHandler. Both live on the caller's stack for one parse; their reference counts are
// not used to free them.
#include "Folian/TQPDF/sax_com_win32.h"

#include <msxml2.h>

namespace {

// The interface and class ids of the SAX2 reader (the toolchain declares them without data).
const IID kIidContentHandler = {0x1545cdfa, 0x9e4e, 0x4497, {0xa8, 0xa4, 0x2b, 0xf7, 0xd0, 0x11, 0x2c, 0x44}};
const IID kIidErrorHandler = {0xa60511c4, 0xccf5, 0x479e, {0x98, 0xa3, 0xdc, 0x8d, 0xc5, 0x45, 0xb7, 0xd0}};
const IID kIidXmlReader = {0xa4f96ed0, 0xf829, 0x476e, {0x81, 0xc0, 0xcd, 0xc7, 0xbd, 0x2a, 0x08, 0x02}};
const CLSID kClsidReader30 = {0x3124c396, 0xfb13, 0x4836, {0xa6, 0xad, 0x13, 0x17, 0xf1, 0x71, 0x36, 0x88}};

// QueryInterface of an adapter that is its one interface (and IUnknown).
template <typename Interface>
HRESULT query(Interface* self, REFIID riid, const IID& iid, void** out) {
  *out = riid == IID_IUnknown || riid == iid ? static_cast<void*>(self) : nullptr;
  return *out ? S_OK : E_NOINTERFACE;
}

std::u16string text(const wchar_t* p, int n) {
  return p && n > 0 ? std::u16string(reinterpret_cast<const char16_t*>(p), size_t(n)) : std::u16string();
}

class ContentAdapter : public ISAXContentHandler {
 public:
  explicit ContentAdapter(SaxEvents& e) : e_(e) {}
  HRESULT WINAPI QueryInterface(REFIID riid, void** out) override { return query(this, riid, kIidContentHandler, out); }
  ULONG WINAPI AddRef() override { return 2; }
  ULONG WINAPI Release() override { return 1; }
  HRESULT WINAPI putDocumentLocator(ISAXLocator*) override { return S_OK; }
  HRESULT WINAPI startDocument() override { return e_.startDocument(); }
  HRESULT WINAPI endDocument() override { return e_.endDocument(); }
  HRESULT WINAPI startPrefixMapping(const wchar_t*, int, const wchar_t*, int) override { return S_OK; }
  HRESULT WINAPI endPrefixMapping(const wchar_t*, int) override { return S_OK; }
  HRESULT WINAPI startElement(const wchar_t*, int, const wchar_t* local, int local_n, const wchar_t*, int,
                              ISAXAttributes* attributes) override {
    SaxAttributes list;
    int n = 0;
    if (attributes && SUCCEEDED(attributes->getLength(&n))) {
      for (int k = 0; k < n; ++k) {
        const wchar_t *name = nullptr, *value = nullptr;
        int name_n = 0, value_n = 0;
        attributes->getLocalName(k, &name, &name_n);
        attributes->getValue(k, &value, &value_n);
        list.push_back({text(name, name_n), text(value, value_n)});
      }
    }
    return e_.startElement(text(local, local_n), list);
  }
  HRESULT WINAPI endElement(const wchar_t*, int, const wchar_t* local, int local_n, const wchar_t*, int) override {
    return e_.endElement(text(local, local_n));
  }
  HRESULT WINAPI characters(const wchar_t* chars, int n) override {
    return e_.characters(reinterpret_cast<const char16_t*>(chars), size_t(n > 0 ? n : 0));
  }
  HRESULT WINAPI ignorableWhitespace(const wchar_t*, int) override { return S_OK; }
  HRESULT WINAPI processingInstruction(const wchar_t*, int, const wchar_t*, int) override { return S_OK; }
  HRESULT WINAPI skippedEntity(const wchar_t*, int) override { return S_OK; }

 private:
  SaxEvents& e_;
};

class ErrorAdapter : public ISAXErrorHandler {
 public:
  explicit ErrorAdapter(XmlErrorHandler* h) : h_(h) {}
  HRESULT WINAPI QueryInterface(REFIID riid, void** out) override { return query(this, riid, kIidErrorHandler, out); }
  ULONG WINAPI AddRef() override { return 2; }
  ULONG WINAPI Release() override { return 1; }
  HRESULT WINAPI error(ISAXLocator* at, const wchar_t* message, HRESULT code) override {
    return report(XmlErrorHandler::kError, at, message, code);
  }
  HRESULT WINAPI fatalError(ISAXLocator* at, const wchar_t* message, HRESULT code) override {
    return report(XmlErrorHandler::kFatalError, at, message, code);
  }
  HRESULT WINAPI ignorableWarning(ISAXLocator* at, const wchar_t* message, HRESULT code) override {
    return report(XmlErrorHandler::kWarning, at, message, code);
  }

 private:
  HRESULT report(XmlErrorHandler::Kind kind, ISAXLocator* at, const wchar_t* message, HRESULT code) {
    if (!h_) return code;
    int line = -1, column = -1;
    if (at) at->getLineNumber(&line), at->getColumnNumber(&column);
    const std::u16string m = message ? std::u16string(reinterpret_cast<const char16_t*>(message)) : std::u16string();
    return h_->report(kind, line, column, m, code);
  }
  XmlErrorHandler* h_;
};

}  // namespace

HRESULT sax_create_reader(ISAXXMLReader** reader) {
  if (!reader) return E_POINTER;
  *reader = nullptr;
  const HRESULT hr = CoCreateInstance(kClsidReader30, nullptr, CLSCTX_INPROC_SERVER, kIidXmlReader,
                                      reinterpret_cast<void**>(reader));
  if (FAILED(hr)) return hr;
  // No DTD and no external entities, where the reader lets them be turned off: the documents
  // have neither, and a file must not make the reader fetch others.
  (*reader)->putFeature(L"prohibit-dtd", VARIANT_TRUE);
  (*reader)->putFeature(L"http://xml.org/sax/features/external-general-entities", VARIANT_FALSE);
  (*reader)->putFeature(L"http://xml.org/sax/features/external-parameter-entities", VARIANT_FALSE);
  return S_OK;
}

HRESULT sax_parse_with(ISAXXMLReader* reader, const std::wstring& path, SaxEvents& events, XmlErrorHandler* errors,
                       int* failed_step) {
  ContentAdapter content(events);
  ErrorAdapter error(errors);
  HRESULT hr = reader->putContentHandler(&content);
  if (FAILED(hr)) {
    if (failed_step) *failed_step = 1;
    return hr;
  }
  hr = reader->putErrorHandler(&error);
  if (FAILED(hr)) {
    if (failed_step) *failed_step = 2;
    reader->putContentHandler(nullptr);
    return hr;
  }
  hr = reader->parseURL(path.c_str());
  reader->putContentHandler(nullptr);
  reader->putErrorHandler(nullptr);
  return hr;
}

HRESULT sax_parse_file(const std::wstring& path, SaxEvents& events, XmlErrorHandler* errors) {
  ISAXXMLReader* reader = nullptr;
  HRESULT hr = sax_create_reader(&reader);
  if (FAILED(hr)) return hr;
  hr = sax_parse_with(reader, path, events, errors);
  reader->Release();
  return hr;
}
