/*
 * Tests that a correlation record is read only when a contextData was stored, and that adding a
 * child value leaves the parent's view unchanged.
 */
#include "common/contextutil/context.h"

#include <gtest/gtest.h>

namespace contextutil {
namespace {

TEST(ContextTest, CorrelationRecordOnlyFromContextData) {
  contextData data;
  data.TransactionID = "tx";
  data.AgentID = "agent";
  const Context with = WithCorrelation(Context(), data);
  EXPECT_EQ(CorrelationOf(&with).TransactionID, "tx");
  EXPECT_EQ(CorrelationOf(&with).AgentID, "agent");

  // No context, an empty one, and one holding another type all read as empty.
  const Context empty;
  // Stores a std::string under the correlation key, so the lookup finds a value but the cast to
  // contextData fails and the record reads as empty.
  const Context other = Context().WithValue(correlationIDType{}, std::string("tx"));
  for (const Context* ctx : {static_cast<const Context*>(nullptr), &empty, &other}) {
    EXPECT_EQ(CorrelationOf(ctx).TransactionID, "");
  }
}

TEST(ContextTest, ChildShadowsParentAndParentStaysUnchanged) {
  contextData first;
  first.RequestID = "r1";
  contextData second;
  second.RequestID = "r2";
  const Context parent = WithCorrelation(Context(), first);
  // The child's node points at the parent's node. The parent still reads r1 because nodes are
  // never modified after creation.
  const Context child = WithCorrelation(parent, second);
  EXPECT_EQ(CorrelationOf(&child).RequestID, "r2");
  EXPECT_EQ(CorrelationOf(&parent).RequestID, "r1");
}

}  // namespace
}  // namespace contextutil
