#pragma once
// The failure every COM call reports where there is no COM.

#include "common/base/error.h"

namespace olewrapper {

base::Error ComNotAvailable();

}  // namespace olewrapper
