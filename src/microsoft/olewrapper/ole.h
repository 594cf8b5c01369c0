#pragma once
// Per-thread COM initialisation, so that it can be replaced in tests.

#include "common/base/error.h"

namespace olewrapper {

class Ole {
 public:
  virtual ~Ole() = default;
  // Initialises COM for the calling thread in the single-threaded apartment
  // model. Every result other than S_OK is a failure, S_FALSE (already
  // initialised) included.
  virtual base::Error CoInitializeEx() = 0;
  // Ends one successful CoInitializeEx of the calling thread.
  virtual void CoUninitialize() = 0;
};

}  // namespace olewrapper
