/*
 * On POSIX systems only "/" separates path elements.
 */
#include "common/runtime/util/path.h"

namespace util {

bool IsPathSeparator(char c) { return c == '/'; }
char PathSeparator() { return '/'; }

}  // namespace util
