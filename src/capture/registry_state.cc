/*
 * Turns the logged registry reads into the lines of a registry file, plus notes on what such a
 * file cannot restore. ByKey groups the reads by key path in first-seen order; it keeps the first
 * open and the first value-name read of each key and every multi-string read. AddKey then writes
 * one section per key. BuildRegistryState puts the file header in front only when some line was
 * written. The key count includes keys that are written as deletions.
 */
#include "src/capture/registry_state.h"

#include <algorithm>

namespace capture {
namespace {

constexpr char kRoot[] = "HKEY_LOCAL_MACHINE\\";

// A name as a registry file quotes it.
std::string Quoted(const std::string& name) {
  // Each backslash or double quote is escaped with a backslash: the name a"b comes out as "a\"b"
  // once the outer quotes are added.
  std::string out = "\"";
  for (char c : name) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A line break or NUL would split or end a line of the file, so names containing one are reported
// in a note instead of written.
bool Writable(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// What was read of one key, in the order of the first read.
struct KeyReads {
  std::string path;
  const RegistryRead* open = nullptr;
  const RegistryRead* names = nullptr;
  std::vector<const RegistryRead*> values;
};

std::vector<KeyReads> ByKey(const std::vector<RegistryRead>& reads) {
  std::vector<KeyReads> keys;
  for (const RegistryRead& r : reads) {
    // A linear search keeps keys in the order of their first read. The stored pointers point into
    // `reads`, which must outlive the result.
    auto it = std::find_if(keys.begin(), keys.end(), [&](const KeyReads& k) { return k.path == r.path; });
    if (it == keys.end()) it = keys.insert(keys.end(), KeyReads{r.path, nullptr, nullptr, {}});
    switch (r.what) {
      // Only the first open and the first value-name read of a key count; later repeats are
      // dropped. Every multi-string read is kept, and AddKey removes duplicates.
      case RegistryRead::What::kOpen: if (!it->open) it->open = &r; break;
      case RegistryRead::What::kValueNames: if (!it->names) it->names = &r; break;
      case RegistryRead::What::kMultiString: it->values.push_back(&r); break;
    }
  }
  return keys;
}

std::string ValueLine(const RegistryRead& v) {
  if (v.ok) {
    // As many strings as it held (the assessment logs their count), each "x".
    std::string data;
    // A value that held 3 strings gets this group three times before the final 00,00; a value with
    // no strings gets only the final 00,00.
    for (size_t i = 0; i < v.strings; ++i) data += "78,00,00,00,";
    return Quoted(v.value) + "=hex(7):" + data + "00,00";
  }
  // A missing value is deleted. Any other failure that reaches here, which is only a value of
  // another type, is written as an empty string.
  if (v.missing) return Quoted(v.value) + "=-";
  return Quoted(v.value) + "=\"\"";
}

void AddKey(const KeyReads& k, RegistryState& state) {
  const std::string key = kRoot + k.path;
  if (!Writable(k.path)) {
    state.notes.push_back("the registry key " + k.path + " has a name a registry file cannot hold");
    return;
  }
  // A key with no logged open, or whose open failed for a reason other than being missing, gets
  // only a note. The note carries the error text, or nothing after the colon when the key was
  // never opened.
  if (k.open == nullptr || (!k.open->ok && !k.open->missing)) {
    state.notes.push_back("the registry key " + k.path + " could not be read: " + (k.open ? k.open->text : ""));
    return;
  }
  ++state.keys;
  if (k.open->missing) {
    // A missing key becomes a deletion followed by a blank line, and nothing else is written for
    // it.
    state.lines.insert(state.lines.end(), {"[-" + key + "]", ""});
    return;
  }
  if (k.names != nullptr && !k.names->ok) {
    state.notes.push_back("the value names of " + k.path + " could not be read: " + k.names->text);
  }
  // A key read only for one value keeps the rest of what it holds.
  if (k.values.empty()) state.lines.push_back("[-" + key + "]");
  state.lines.push_back("[" + key + "]");
  if (k.names != nullptr) {
    for (const std::string& name : k.names->names) {
      if (Writable(name)) state.lines.push_back(Quoted(name) + "=dword:00000001");
      else state.notes.push_back("a value name of " + k.path + " cannot be held by a registry file");
    }
  }
  std::vector<std::string> written;
  for (const RegistryRead* v : k.values) {
    // A value read twice (its check and the log's count) is written once.
    if (std::find(written.begin(), written.end(), v->value) != written.end()) continue;
    written.push_back(v->value);
    // Failures other than missing or wrong type cannot be restored, so they are reported and not
    // written.
    if (!v->ok && !v->missing && !v->wrong_type) {
      state.notes.push_back("the value " + v->value + " of " + k.path + " could not be read: " + v->text);
      continue;
    }
    if (v->wrong_type) {
      state.notes.push_back("the value " + v->value + " of " + k.path + " is no multi-string; written as a text");
    }
    state.lines.push_back(ValueLine(*v));
  }
  // The blank line separates this key's section from the next one.
  state.lines.push_back("");
}

}  // namespace

RegistryState BuildRegistryState(const std::vector<RegistryRead>& reads) {
  RegistryState state;
  for (const KeyReads& k : ByKey(reads)) AddKey(k, state);
  // The header goes in only when some key was written, so a log whose keys all became notes yields
  // no lines at all.
  if (!state.lines.empty()) state.lines.insert(state.lines.begin(), {kRegistryFileHeader, ""});
  return state;
}

}  // namespace capture
