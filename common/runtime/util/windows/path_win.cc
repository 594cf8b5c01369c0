/*
 * Either slash separates path parts; backslash is the one written.
 */
#include "common/runtime/util/path.h"

namespace util {

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
char PathSeparator() { return '\\'; }

}  // namespace util
