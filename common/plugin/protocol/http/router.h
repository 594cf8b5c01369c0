#pragma once
// The path router: templates tried in the order they were added, each
// matching the whole path. "{name}" matches one path segment and
// "{name:pattern}" what the regular expression matches; both yield a path
// parameter. There is no trailing-slash redirection.

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace protocol::http {

class Router {
 public:
  struct Match {
    size_t entry;
    std::map<std::string, std::string> params;
  };

  // Where Add put an entry, and why it was refused.
  struct Added {
    size_t index;
    base::Error error;
  };
  // Adds an entry. A template that does not begin with "/" (other than the
  // empty one), or that is malformed, is refused: the entry keeps its index
  // but never matches, and the reason is returned beside it.
  Added Add(std::string_view path_template);
  // The first entry that matches the (decoded) path.
  std::optional<Match> Find(std::string_view path) const;

 private:
  struct Piece {
    std::string literal;  // set for literal text
    std::string name;     // set for a variable
    std::shared_ptr<const std::regex> pattern;  // null: one whole segment
  };
  struct Entry {
    std::vector<Piece> pieces;
    bool refused = false;
  };

  static base::Error Compile(std::string_view path_template, Entry& entry);
  static bool MatchFrom(const std::vector<Piece>& pieces, size_t index, std::string_view path, size_t pos,
                        std::map<std::string, std::string>& params);

  std::vector<Entry> entries_;
};

}  // namespace protocol::http
