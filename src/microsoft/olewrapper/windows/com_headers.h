#pragma once
// The Windows headers of the COM automation client. WIN32_LEAN_AND_MEAN keeps
// windows.h from including them itself.

#include <windows.h>

#include <ole2.h>
#include <oleauto.h>

// The COM functions themselves, loaded on first use.
#include "common/base/windows/com_functions.h"
