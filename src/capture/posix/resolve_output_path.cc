#include <unistd.h>

#include <climits>

#include "src/capture/output_path.h"

namespace capture {

// Outside Windows (the unit tests) a relative path joins the working folder.
base::Result<std::string> ResolveOutputPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return base::NewError("the working folder is unknown");
  return std::string(cwd) + "/" + path;
}

}  // namespace capture
