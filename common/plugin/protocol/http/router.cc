/*
 * Compiles path templates into lists of literal and variable pieces, then matches paths against
 * them by backtracking. Add calls Compile, which splits a template at its outermost brace groups
 * and checks names and patterns. A refused template is stored as an empty, refused entry, so
 * indices stay stable. Find tries entries in order through MatchFrom, which tries each variable's
 * longest value first and records a parameter only after the rest of the path has matched.
 */
#include "common/plugin/protocol/http/router.h"

#include <algorithm>
#include <set>

#include "common/base/format.h"

namespace protocol::http {
namespace {

// libstdc++'s regex matcher recurses once per input character, so a custom
// pattern is only tried on pieces of path up to this size.
constexpr size_t kMaxPatternInput = 4096;

// Positions of the outermost "{...}" groups, as [open, close] pairs.
base::Result<std::vector<std::pair<size_t, size_t>>> BraceGroups(std::string_view tpl) {
  // Nesting depth, so that the "{4}" inside a pattern does not close its group.
  std::vector<std::pair<size_t, size_t>> groups;
  int level = 0;
  size_t open = 0;
  for (size_t i = 0; i < tpl.size(); ++i) {
    // Only the brace that raises the depth from 0 to 1 is recorded as a group's start.
    if (tpl[i] == '{' && ++level == 1) open = i;
    if (tpl[i] == '}') {
      if (--level == 0) groups.emplace_back(open, i);
      // A stray "}" makes level negative; breaking leaves it non-zero, so the check below refuses
      // the template.
      if (level < 0) break;
    }
  }
  if (level != 0) return base::Errorf("mux: unbalanced braces in %q", tpl);
  return groups;
}

}  // namespace

// Appends pieces to entry and returns at the first error, leaving entry partly built; Add discards
// it then.
base::Error Router::Compile(std::string_view tpl, Entry& entry) {
  // The empty template passes this check and compiles to no pieces, so it matches only the empty
  // path.
  if (!tpl.empty() && tpl[0] != '/') return base::Errorf("mux: path must start with a slash, got %q", tpl);
  base::Result<std::vector<std::pair<size_t, size_t>>> groups = BraceGroups(tpl);
  if (groups.error()) return groups.error();
  std::set<std::string> names;
  size_t done = 0;
  for (const auto& [open, close] : groups.value()) {
    // The literal text between groups, e.g. "/kb/" before "{number:[0-9]+}".
    if (open > done) entry.pieces.push_back({std::string(tpl.substr(done, open - done)), {}, nullptr});
    const std::string_view inner = tpl.substr(open + 1, close - open - 1);
    // Only the first colon splits name from pattern, so a pattern may itself contain colons.
    const size_t colon = inner.find(':');
    Piece var{{}, std::string(inner.substr(0, colon)), nullptr};
    const std::string_view pattern = colon == std::string_view::npos ? "" : inner.substr(colon + 1);
    // Both "{}" and "{:x}" give an empty name here.
    if (var.name.empty()) return base::Errorf("mux: missing name or pattern in %q", tpl.substr(open, close - open + 1));
    if (!names.insert(var.name).second) return base::Errorf("mux: duplicated route variable %q", var.name);
    if (!pattern.empty()) {
      try {
        // std::regex throws regex_error for a pattern it cannot compile, such as "[", which is
        // caught below.
        auto re = std::make_shared<const std::regex>(std::string(pattern), std::regex::ECMAScript);
        // Groups of its own would shift the parameters of the template.
        if (re->mark_count() != 0) return base::Errorf("mux: capturing group in pattern %q", pattern);
        var.pattern = std::move(re);
      } catch (const std::regex_error& e) {
        return base::Errorf("mux: bad pattern %q: %s", pattern, e.what());
      }
    }
    entry.pieces.push_back(std::move(var));
    // done moves past the closing brace, so the next literal starts after it.
    done = close + 1;
  }
  if (done < tpl.size()) entry.pieces.push_back({std::string(tpl.substr(done)), {}, nullptr});
  return {};
}

Router::Added Router::Add(std::string_view path_template) {
  Entry entry;
  base::Error error = Compile(path_template, entry);
  // Replaces any half-built pieces, so a refused entry holds nothing.
  if (error) entry = Entry{{}, true};
  entries_.push_back(std::move(entry));
  // The index is the entry's position whether or not it was refused.
  return {entries_.size() - 1, error};
}

// True only if the pieces from index on consume exactly path[pos..]. params is written only on the
// successful path, as the recursion returns, so a failed branch leaves nothing behind.
bool Router::MatchFrom(const std::vector<Piece>& pieces, size_t index, std::string_view path, size_t pos,
                       std::map<std::string, std::string>& params) {
  if (index == pieces.size()) return pos == path.size();
  const Piece& piece = pieces[index];
  if (piece.name.empty()) {
    // pos never exceeds path.size(), so a remainder shorter than the literal just compares
    // unequal.
    if (path.compare(pos, piece.literal.size(), piece.literal) != 0) return false;
    return MatchFrom(pieces, index + 1, path, pos + piece.literal.size(), params);
  }
  // Longest candidate first, as a greedy pattern would; the last piece must
  // reach the end of the path.
  size_t longest = path.size();
  size_t shortest = pos;
  if (!piece.pattern) {
    // A segment variable stops at the next "/" (find gives npos when there is none, hence the min)
    // and must take at least one character.
    longest = std::min(path.size(), path.find('/', pos));
    shortest = pos + 1;
  }
  // For the last piece only the full remainder is tried, e.g. "{tail:.*}" on "/rest/" tries just
  // the empty value. A segment variable at the very end of the path gets shortest above longest,
  // so no value is tried.
  if (index + 1 == pieces.size()) shortest = std::max(shortest, longest);
  // Visits end from longest down to shortest inclusive; starting one above longest lets the test
  // decrement the counter.
  for (size_t end = longest + 1; end-- > shortest;) {
    const std::string_view value = path.substr(pos, end - pos);
    // A value longer than kMaxPatternInput is skipped rather than matched, so such a variable can
    // only take a shorter value.
    if (piece.pattern &&
        (value.size() > kMaxPatternInput || !std::regex_match(value.begin(), value.end(), *piece.pattern))) {
      continue;
    }
    if (MatchFrom(pieces, index + 1, path, end, params)) {
      params[piece.name] = std::string(value);
      return true;
    }
  }
  return false;
}

// Each entry starts with a fresh params map, so a failed entry leaves no parameters behind for the
// next one.
std::optional<Router::Match> Router::Find(std::string_view path) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].refused) continue;
    std::map<std::string, std::string> params;
    if (MatchFrom(entries_[i].pieces, 0, path, 0, params)) return Match{i, std::move(params)};
  }
  return std::nullopt;
}

}  // namespace protocol::http
