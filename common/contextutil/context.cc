/*
 * Each WithValue call makes a new node that points at the current one, so parents are shared and
 * never changed, and a lookup reads only the newest node.
 */
#include "common/contextutil/context.h"

#include <utility>

namespace contextutil {

Context Context::WithValue(correlationIDType, std::any value) const {
  Context child;
  child.node_ = std::make_shared<const Node>(Node{std::move(value), node_});
  return child;
}

const std::any* Context::Value(correlationIDType) const {
  // Only one key type exists, so the nearest node holds the visible value.
  return node_ ? &node_->correlation : nullptr;
}

Context WithCorrelation(const Context& parent, contextData data) {
  return parent.WithValue(correlationIDType{}, std::move(data));
}

contextData CorrelationOf(const Context* ctx) {
  if (ctx == nullptr) return {};
  const std::any* value = ctx->Value(correlationIDType{});
  if (value == nullptr) return {};
  // Casting a pointer to std::any yields null for any other stored type, so a string stored under
  // the key reads as an empty record.
  if (const auto* data = std::any_cast<contextData>(value)) return *data;
  return {};
}

}  // namespace contextutil
