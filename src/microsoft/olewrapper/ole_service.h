#pragma once
// Ole over the system's COM library.

#include "src/microsoft/olewrapper/ole.h"

namespace olewrapper {

class OleService final : public Ole {
 public:
  base::Error CoInitializeEx() override;
  void CoUninitialize() override;
};

}  // namespace olewrapper
