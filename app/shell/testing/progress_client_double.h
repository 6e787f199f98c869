// A client's progress callback for tests: records every report (phase, percentage, closing
// mark) and answers from a queue of codes (0 once the queue is empty). Its reference count
// is kept so a test can check that the run let go of it.
#pragma once
#include <windows.h>

#include <deque>
#include <vector>

#include "glyphora.h"

struct RecordingCallback : ICallBack_ForFNE {
  struct Report {
    int32_t phase, percent;
    bool done;
  };
  std::vector<Report> reports;
  std::deque<ERROR_FOLIAN> answers;
  void (*during_report)() = nullptr;  // called inside each report (a nested call, say)
  LONG refs = 1;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICallBack_ForFNE)) {
      *out = static_cast<ICallBack_ForFNE*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs)); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(InterlockedDecrement(&refs)); }
  STDMETHODIMP ReportProgressPercentage(FOLIAN_PROGRESS_PHASE phase, LONG percent, FOLIAN_BOOLEAN done,
                                        ERROR_FOLIAN* answer) override {
    reports.push_back({int32_t(phase), int32_t(percent), done == FOLIAN_BOOLEAN_YES});
    if (during_report) during_report();
    *answer = Error_FOLIAN_None;
    if (!answers.empty()) {
      *answer = answers.front();
      answers.pop_front();
    }
    return S_OK;
  }
};
