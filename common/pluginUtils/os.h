#pragma once

namespace pluginUtils {

// True when this (32-bit) program runs on 64-bit Windows, under WOW64.
bool Is64BitOS();

}  // namespace pluginUtils
