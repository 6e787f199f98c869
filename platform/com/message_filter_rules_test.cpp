// The message filter's answers by call type, reject type and elapsed time.
#include "platform/com/message_filter_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace comfilter;

TEST(MessageFilterRules, IncomingTopLevelCallsRetryLaterOthersAreHandled) {
  EXPECT_EQ(incoming_answer(kCallTopLevel), kServerCallRetryLater);
  EXPECT_EQ(incoming_answer(kCallTopLevelPending), kServerCallRetryLater);
  EXPECT_EQ(incoming_answer(kCallNested), kServerCallHandled);  // the client's call back into us
  EXPECT_EQ(incoming_answer(kCallAsync), kServerCallHandled);
  EXPECT_EQ(incoming_answer(kCallAsyncPending), kServerCallHandled);
}

TEST(MessageFilterRules, RejectedCallsCancelRetryLaterRetriesFor40Seconds) {
  struct Case {
    uint32_t reject, elapsed, answer;
  };
  const Case cases[] = {
      {kServerCallRejected, 0, kCancelCall},     {kServerCallRejected, 90000, kCancelCall},
      {kServerCallRetryLater, 0, 0},             {kServerCallRetryLater, 40000, 0},
      {kServerCallRetryLater, 40001, 40000},     {kServerCallRetryLater, 120000, 40000},
      {kServerCallRetryLater, 0xFFFFFFF0u, 40000},  // unsigned: a huge difference is late
  };
  for (const Case& c : cases) EXPECT_EQ(retry_answer(c.reject, c.elapsed), c.answer) << c.reject << " " << c.elapsed;
}

}  // namespace
