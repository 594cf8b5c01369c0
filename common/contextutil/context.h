#pragma once
// The request context: an immutable chain of values, each stored under a key
// of its own type. The logger reads the correlation record from it.

#include <any>
#include <memory>
#include <string>

namespace contextutil {

// The key type under which a `contextData` record is stored.
struct correlationIDType {};

// The identities of one request, as carried by a context.
struct contextData {
  std::string PartnerID;
  std::string UserID;
  std::string CompanyID;
  std::string SiteID;
  std::string EndpointID;
  std::string AgentID;
  std::string ClientID;
  std::string TransactionID;
  std::string RequestID;
};

class Context {
 public:
  // The empty context: it holds no value.
  Context() = default;

  // A child of this context that stores `value` under the correlation key.
  // Any value can be stored; only a `contextData` counts as a correlation record.
  Context WithValue(correlationIDType key, std::any value) const;

  // The value stored under the correlation key, or null when none is.
  const std::any* Value(correlationIDType key) const;

 private:
  struct Node {
    std::any correlation;
    std::shared_ptr<const Node> parent;
  };
  std::shared_ptr<const Node> node_;
};

// A context that carries `data` under the correlation key.
Context WithCorrelation(const Context& parent, contextData data);

// The correlation record of `ctx`: empty when `ctx` is null, holds none, or
// holds a value of another type.
contextData CorrelationOf(const Context* ctx);

}  // namespace contextutil
