// The scoped message filter: CoRegisterMessageFilter at construction keeps the filter it
// replaces and puts it back at destruction; the answers come from message_filter_rules.h;
// MessagePending removes and dispatches the queued WM_PAINT messages of every window.
#include "platform/com/message_filter.h"

#include <cassert>

#include "platform/com/message_filter_rules.h"

CMessageFilter::CMessageFilter()
    : m_retry_limit_ms(comfilter::kRetryLimitMs), m_busy_answer(comfilter::kServerCallRetryLater) {
  register_filter();
}

void CMessageFilter::register_filter() {
  assert(!m_bRegistered);
  if (m_bRegistered) return;
  m_bRegistered = CoRegisterMessageFilter(this, &m_previous) == S_OK;
}

CMessageFilter::~CMessageFilter() {
  if (!m_bRegistered) return;
  CoRegisterMessageFilter(m_previous, nullptr);
  if (m_previous) m_previous->Release();
  m_previous = nullptr;
  m_bRegistered = false;
}

STDMETHODIMP CMessageFilter::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)) {
    *out = static_cast<IMessageFilter*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(DWORD) CMessageFilter::HandleInComingCall(DWORD call_type, HTASK, DWORD, LPINTERFACEINFO) {
  return comfilter::incoming_answer(call_type, m_busy_answer);
}

STDMETHODIMP_(DWORD) CMessageFilter::RetryRejectedCall(HTASK, DWORD tick, DWORD reject_type) {
  return comfilter::retry_answer(reject_type, GetTickCount() - tick, m_retry_limit_ms);
}

STDMETHODIMP_(DWORD) CMessageFilter::MessagePending(HTASK, DWORD, DWORD) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE | PM_NOYIELD)) DispatchMessageA(&msg);
  return comfilter::kPendingWaitNoProcess;
}
