// The answers of the servers' COM message filter as plain functions, so they are checked
// without COM: incoming top-level calls are told to retry later, a call the callee rejects
// outright is cancelled, and one it asks to retry is retried at once for 40 seconds after the
// call began and then every 40 seconds.
#pragma once
#include <cstdint>

namespace comfilter {

// IMessageFilter's values (CALLTYPE, SERVERCALL, PENDINGMSG).
enum : uint32_t { kCallTopLevel = 1, kCallNested = 2, kCallAsync = 3, kCallTopLevelPending = 4, kCallAsyncPending = 5 };
enum : uint32_t { kServerCallHandled = 0, kServerCallRejected = 1, kServerCallRetryLater = 2 };
constexpr uint32_t kPendingWaitNoProcess = 1;
constexpr uint32_t kRetryLimitMs = 40000;
constexpr uint32_t kCancelCall = 0xFFFFFFFFu;  // RetryRejectedCall: give the call up

// HandleInComingCall: top-level calls (with or without one pending) get `busy_answer`,
// every other call type is handled.
inline uint32_t incoming_answer(uint32_t call_type, uint32_t busy_answer = kServerCallRetryLater) {
  return call_type == kCallTopLevel || call_type == kCallTopLevelPending ? busy_answer : kServerCallHandled;
}

// RetryRejectedCall: the wait before the next try in milliseconds, or kCancelCall.
// elapsed_ms is the time since the call began (the tick difference, unsigned).
inline uint32_t retry_answer(uint32_t reject_type, uint32_t elapsed_ms, uint32_t limit_ms = kRetryLimitMs) {
  if (reject_type == kServerCallRejected) return kCancelCall;
  return elapsed_ms <= limit_ms ? 0 : limit_ms;
}

}  // namespace comfilter
