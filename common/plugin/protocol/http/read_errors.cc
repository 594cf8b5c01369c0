/*
 * Defines the reader's three errors as function-local statics, each built once on first use, so
 * every call returns the same object for Error::Is to match.
 */
#include "common/plugin/protocol/http/read_errors.h"

namespace protocol::http {

const base::Error& ErrEof() {
  static const base::Error error = base::NewError("EOF");
  return error;
}

const base::Error& ErrUnexpectedEof() {
  static const base::Error error = base::NewError("unexpected EOF");
  return error;
}

const base::Error& ErrHeadTooLarge() {
  static const base::Error error = base::NewError("request head too large");
  return error;
}

}  // namespace protocol::http
