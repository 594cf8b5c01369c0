#pragma once
// The errors the HTTP reader reports by identity; compare with Error::Is.

#include "common/base/error.h"

namespace protocol::http {

// The input ended before anything was read.
const base::Error& ErrEof();
// The input ended inside a request head or a body.
const base::Error& ErrUnexpectedEof();
// The request line and header lines together exceed the head bound.
const base::Error& ErrHeadTooLarge();

// End of input read after the start of a message is a truncated message.
inline base::Error UnexpectedIfEof(const base::Error& error) {
  return error.Is(ErrEof()) ? ErrUnexpectedEof() : error;
}

}  // namespace protocol::http
