// The COM object of the component (see folian_component_win32.h): reference counting, the
// interface map, BSTR and enumeration conversions around the component's logic, and the
// client's callback held as a port with a counted reference.
#include "Folian/FNC/folian_component_win32.h"

#include <memory>
#include <new>

#include "Folian/FNC/component_core.h"
#include "Folian/FNC/win32_platform.h"
#include "Folian/server/server_start.h"
#include "platform/com/message_filter.h"

namespace {

// Passes COM calls to the component's logic and its results back: text becomes UTF-8, enumerations
// become plain integers, and error codes are converted again on return. Document and page
// parameters go in through the two setters before a run uses them. During the run, progress from
// the engine and the formatter enters through the sink methods of the same object, while the core
// reaches the client through the callback wrapped here, which stays referenced as long as its
// wrapper lives.
class Client : public fnc::ClientPort {
 public:
  explicit Client(ICallBack_ForFNC* c) : c_(c) { c_->AddRef(); }
  ~Client() override { c_->Release(); }
  fnc::HResult ReportProgressPercentage(int32_t phase, int32_t percentage, int32_t page_done,
                                        int32_t* error) override {
    ERROR_FOLIAN e = ERROR_FOLIAN(*error);
    const HRESULT hr = c_->ReportProgressPercentage(FOLIAN_PROGRESS_PHASE(phase), percentage,
                                                    FOLIAN_BOOLEAN(page_done), &e);
    *error = e;
    return hr;
  }

 private:
  ICallBack_ForFNC* c_;
};

// The three COM bases share a single reference count. The object deletes itself when that count
// reaches zero, so it must be made on the heap and given up through Release.
class CFolianComponent final : public IFolianComponent, public ITQPDFFormatterEvents, public ICallBack_ForFNE {
 public:
  CFolianComponent() : platform_(this, this), core_(platform_, fnc::read_switches()) { server_lock(); }
  ~CFolianComponent() { server_unlock(); }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown is answered with the IFolianComponent part, because COM tells objects apart by
    // comparing that pointer. Each cast selects the base whose method table the caller expects.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFolianComponent))
      *out = static_cast<IFolianComponent*>(this);
    else if (IsEqualIID(iid, IID_ITQPDFFormatterEvents))
      *out = static_cast<ITQPDFFormatterEvents*>(this);
    else if (IsEqualIID(iid, IID_ICallBack_ForFNE))
      *out = static_cast<ICallBack_ForFNE*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }

  // IFolianComponent.
  STDMETHODIMP SetPageWideParameters(INPUT_FILE_FORMAT format, BSTR path, LONG resolution, FOLIAN_BIT_DEPTH depth,
                                     LONG out_resolution, FOLIAN_BIT_DEPTH out_depth, LONG qfactor,
                                     FOLIAN_OCRlanguageID language, PAGE_ROTATION rotation, FOLIAN_BOOLEAN deskew,
                                     FOLIAN_BOOLEAN more, PAGE_DECOMPOSITION decomposition, REGION_SELECTION region,
                                     TEXT_DIRECTION direction, ERROR_FOLIAN* error) override {
    fnc::PageParameters p;
    p.InputFileFormat = format;
    p.InputFileFullPath = fnc::utf8(path);
    p.InputImageResolution = resolution;
    p.InputImageBitdepth = depth;
    p.OutputResolution = out_resolution;
    p.OutputBitdepth = out_depth;
    p.Compression_Qfactor = qfactor;
    p.OCRlanguageID = language;
    p.PageRotation = rotation;
    p.AutoPageDeskew = deskew;
    p.MoreImageToProcess = more;
    p.PageDecomposition = decomposition;
    p.RegionSelection = region;
    p.TextDirection = direction;
    int32_t e = 0;
    const HRESULT hr = core_.SetPageWideParameters(p, &e);
    if (error) *error = ERROR_FOLIAN(e);
    return hr;
  }
  STDMETHODIMP SetDocumentWideParameters(OUTPUT_FILE_FORMAT format, BSTR path, FOLIAN_BOOLEAN merge,
                                         OUTPUT_LAYOUT_OR_TYPE layout, ERROR_FOLIAN* error) override {
    int32_t e = 0;
    const HRESULT hr = core_.SetDocumentWideParameters(format, fnc::utf8(path), merge, layout, &e);
    if (error) *error = ERROR_FOLIAN(e);
    return hr;
  }
  STDMETHODIMP RunFolianComponent(ICallBack_ForFNC* callback, ERROR_FOLIAN* error) override {
    CMessageFilter filter;
    AddRef();  // a sink's release of the last client reference must not end the run
    // The client's own code seeds the run, and after S_OK its variable is left untouched, so a
    // caller that wants zero on success must set it beforehand.
    int32_t e = error ? int32_t(*error) : 0;
    const HRESULT hr = core_.RunFolianComponent(callback ? std::make_shared<Client>(callback) : nullptr, &e);
    if (error && hr != S_OK) *error = ERROR_FOLIAN(e);
    // This may delete the object, so the return below uses a local and no member.
    Release();
    return hr;
  }

  // ITQPDFFormatterEvents.
  STDMETHODIMP ProgressUpdate(short percentage) override { return core_.ProgressUpdate(percentage); }

  // ICallBack_ForFNE.
  STDMETHODIMP ReportProgressPercentage(FOLIAN_PROGRESS_PHASE phase, LONG percentage, FOLIAN_BOOLEAN done,
                                        ERROR_FOLIAN* error) override {
    int32_t e = 0;
    const HRESULT hr = core_.ReportProgressPercentage(phase, percentage, done, &e);
    if (error) *error = ERROR_FOLIAN(e);
    return hr;
  }

 private:
  LONG refs_ = 1;
  // Must stay declared before core_, which is built on it and is destroyed first. It stores this
  // object's sink pointers without counting a reference, so they form no cycle that would keep the
  // object alive.
  fnc::Win32Platform platform_;
  fnc::ComponentCore core_;
};

}  // namespace

HRESULT create_folian_component(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CFolianComponent* c = new (std::nothrow) CFolianComponent;
  if (!c) return E_OUTOFMEMORY;
  // A new object starts at one reference. A successful query makes two and Release leaves the
  // caller's one; for an unknown iid the count goes from one to zero and the object is deleted.
  const HRESULT hr = c->QueryInterface(iid, out);
  c->Release();
  return hr;
}
