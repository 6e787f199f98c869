// CMessageFilter: a scoped IMessageFilter that a server thread installs around a long call or
// a wait on its client. While it is installed, incoming top-level calls are told to retry
// later, rejected outgoing calls follow the retry rule of message_filter_rules.h, and while an
// outgoing call waits only paint messages are dispatched (other input stays queued). The
// previous filter is put back when the object leaves its scope. It lives on the stack: AddRef
// and Release do not count.
#pragma once
#include <windows.h>
#include <objbase.h>

class CMessageFilter : public IMessageFilter {
 public:
  CMessageFilter();
  ~CMessageFilter();
  CMessageFilter(const CMessageFilter&) = delete;
  CMessageFilter& operator=(const CMessageFilter&) = delete;

  bool registered() const { return m_bRegistered; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(DWORD) HandleInComingCall(DWORD call_type, HTASK caller, DWORD tick, LPINTERFACEINFO info) override;
  STDMETHODIMP_(DWORD) RetryRejectedCall(HTASK callee, DWORD tick, DWORD reject_type) override;
  STDMETHODIMP_(DWORD) MessagePending(HTASK callee, DWORD tick, DWORD pending_type) override;

 private:
  void register_filter();

  bool m_bRegistered = false;
  DWORD m_retry_limit_ms;
  DWORD m_busy_answer;
  IMessageFilter* m_previous = nullptr;
};
