#pragma once
// Early returns on failure, for functions that return base::Error or any
// base::Result<U>:
//
//   RETURN_IF_ERROR(Flush(file));
//   ASSIGN_OR_RETURN(auto title, ReadText(update, "Title"));
//   ASSIGN_OR_RETURN(auto title, ReadText(update, "Title"),
//                    base::Errorf("failed to get update title. Error: %w", _));
//
// The optional third argument of ASSIGN_OR_RETURN is what is returned
// instead of the error itself; in it `_` names the error (a base::Error).

#include <utility>

#include "common/base/error.h"

namespace base::internal {

inline const Error& ErrorOf(const Error& error) { return error; }
template <class T>
const Error& ErrorOf(const Result<T>& result) {
  return result.error();
}

}  // namespace base::internal

#define BASE_STATUS_CONCAT_INNER(a, b) a##b
#define BASE_STATUS_CONCAT(a, b) BASE_STATUS_CONCAT_INNER(a, b)

// Returns the error of `expr` (a base::Error or a base::Result) when there is one.
#define RETURN_IF_ERROR(expr)                                                \
  do {                                                                       \
    if (::base::Error base_status_error = ::base::internal::ErrorOf(expr)) { \
      return base_status_error;                                              \
    }                                                                        \
  } while (false)

#define BASE_ASSIGN_OR_RETURN_IMPL(result, lhs, expr, on_error) \
  auto result = (expr);                                         \
  if (!result.ok()) {                                           \
    [[maybe_unused]] const ::base::Error& _ = result.error();   \
    return on_error;                                            \
  }                                                             \
  lhs = std::move(result).value()

#define BASE_ASSIGN_OR_RETURN_2(lhs, expr) \
  BASE_ASSIGN_OR_RETURN_IMPL(BASE_STATUS_CONCAT(base_status_result_, __LINE__), lhs, expr, _)
#define BASE_ASSIGN_OR_RETURN_3(lhs, expr, on_error) \
  BASE_ASSIGN_OR_RETURN_IMPL(BASE_STATUS_CONCAT(base_status_result_, __LINE__), lhs, expr, (on_error))
#define BASE_ASSIGN_OR_RETURN_PICK(_1, _2, _3, name, ...) name

// Evaluates `expr` (a base::Result); on an error returns it, or `on_error`
// when given; otherwise assigns the value to `lhs` (a declaration or an lvalue).
#define ASSIGN_OR_RETURN(...) \
  BASE_ASSIGN_OR_RETURN_PICK(__VA_ARGS__, BASE_ASSIGN_OR_RETURN_3, BASE_ASSIGN_OR_RETURN_2, unused)(__VA_ARGS__)
