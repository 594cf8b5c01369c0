/*
 * Parses search criteria into name/value clauses: ParseCriteria pulls words, the '=' sign and
 * literals in turn from a Reader that keeps one position in the text and skips blanks before each
 * read; any misfit discards the whole parse.
 */
#include "tests/wua_simulator/model/criteria.h"

#include <cctype>

#include "tests/wua_simulator/model/fault.h"

namespace wua_sim {
namespace {

// Compared without regard to case; the clause keeps the name as the text spells it.
constexpr const char* kNames[] = {"IsInstalled", "IsHidden",       "BrowseOnly",
                                  "UpdateID",    "RevisionNumber", "Type"};

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  // Takes only letters and digits, so it returns an empty string at '(', '<' or the end of the
  // text.
  std::string Word() {
    SkipBlanks();
    const size_t start = pos_;
    while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // A quoted literal runs to the next quote, so a quote cannot appear inside one; unquoted, only
  // decimal digits count, so -1 or abc yields nothing.
  std::optional<std::string> Literal() {
    SkipBlanks();
    if (Take('\'')) {
      const size_t end = text_.find('\'', pos_);
      if (end == std::string::npos) return std::nullopt;
      std::string v = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      return v;
    }
    const size_t start = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (start == pos_) return std::nullopt;
    return text_.substr(start, pos_ - start);
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<Clause>> ParseCriteria(const std::string& text) {
  Reader r(text);
  std::vector<Clause> clauses;
  do {
    std::string name = r.Word();
    bool known = false;
    // An empty name, as for empty text, matches none of the names and fails here.
    for (const char* n : kNames) known = known || EqualsIgnoringCase(name, n);
    if (!known || !r.Take('=')) return std::nullopt;
    auto value = r.Literal();
    if (!value) return std::nullopt;
    clauses.push_back({std::move(name), std::move(*value)});
    // Any text left after a clause must begin with the word "and"; in "IsInstalled=0 IsHidden=0"
    // the word read is "IsHidden", so the loop ends and the parse fails.
    if (r.AtEnd()) return clauses;
  } while (EqualsIgnoringCase(r.Word(), "and"));
  return std::nullopt;
}

}  // namespace wua_sim
