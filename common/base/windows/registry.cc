// Keys below HKEY_LOCAL_MACHINE through the wide-character registry API
// (advapi32, loaded at the first registry call). The errors carry the
// registry's own status code and its system text, as Go's registry package
// returns them.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/base/registry.h"
#include "common/base/system_error.h"
#include "common/base/windows/registry_functions.h"
#include "common/base/windows/scoped_hkey.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

// LSTATUS values are Windows error codes, so they go to NewSystemError unchanged.
Error Status(LSTATUS status) { return NewSystemError(static_cast<uint32_t>(status)); }

Error UnexpectedType() { return NewError("unexpected key value type"); }

// UTF-16 code units of a value's data (an odd trailing byte is dropped).
std::wstring Units(const std::vector<BYTE>& data) {
  // Two bytes make a unit, so 7 bytes give 3 units; an empty vector is never read.
  std::wstring out(data.size() / 2, L'\0');
  if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * 2);
  return out;
}

// Owns one open key. Each public method first checks the handle and reports ERROR_INVALID_HANDLE
// when there is none, and every read goes through Query.
class WindowsKey final : public RegistryKey {
 public:
  // view_ keeps only the WOW64 bits of the opening access, for DeleteSubKey.
  WindowsKey(win::ScopedHkey key, REGSAM view) : key_(std::move(key)), view_(view) {}

  Result<std::vector<std::string>> ValueNames() override {
    if (!key_.IsValid()) return Status(ERROR_INVALID_HANDLE);
    DWORD count = 0, longest = 0;
    LSTATUS st = reg::RegQueryInfoKeyW(key_.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                       &longest, nullptr, nullptr, nullptr);
    if (st != ERROR_SUCCESS) return Status(st);
    std::vector<std::string> names;
    names.reserve(count);
    // RegQueryInfoKeyW counts the longest name without its terminating zero, hence the extra unit.
    std::vector<wchar_t> buf(longest + 1);
    for (DWORD i = 0;; ++i) {
      // len is in characters and each call overwrites it, so it is reset to the buffer's size
      // every time.
      DWORD len = static_cast<DWORD>(buf.size());
      st = reg::RegEnumValueW(key_.Get(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
      if (st == ERROR_NO_MORE_ITEMS) break;
      if (st == ERROR_MORE_DATA) {  // a longer name was added meanwhile
        buf.resize(buf.size() * 2);
        // Together with the loop's ++i, this retries the same index with the doubled buffer.
        --i;
        continue;
      }
      if (st != ERROR_SUCCESS) return Status(st);
      // On success len excludes the zero, so only the name's own characters are narrowed.
      names.push_back(Narrow(buf.data(), len));
    }
    return names;
  }

  Result<std::vector<std::string>> ReadMultiString(const std::string& name) override {
    auto [data, type, err] = Query(name);
    if (err) return err;
    if (type != REG_MULTI_SZ) return UnexpectedType();
    std::wstring units = Units(data);
    // The list ends in an empty string: "a\0b\0\0". Drop the final zero and
    // split at the others; a last string without its zero still counts.
    if (!units.empty() && units.back() == L'\0') units.pop_back();
    // Example: "a\0b\0\0" becomes "a\0b\0" and yields "a" and "b"; "a\0b" yields "a" from the loop
    // and "b" from the tail check; empty data gives an empty list.
    std::vector<std::string> values;
    size_t from = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i] == L'\0') {
        values.push_back(Narrow(units.data() + from, i - from));
        from = i + 1;
      }
    }
    if (from < units.size()) values.push_back(Narrow(units.data() + from, units.size() - from));
    return values;
  }

  Result<std::string> ReadString(const std::string& name) override {
    auto [data, type, err] = Query(name);
    if (err) return err;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return UnexpectedType();
    // The stored length decides; the text ends at a zero if there is one.
    const std::wstring units = Units(data);
    // Example: the bytes of "ab\0" give "ab", the bytes of "ab" with no zero also give "ab", and
    // "ab\0c" stops at the zero.
    const size_t end = units.find(L'\0');
    return Narrow(units.data(), end == std::wstring::npos ? units.size() : end);
  }

  Result<uint32_t> ReadDword(const std::string& name) override {
    auto [data, type, err] = Query(name);
    if (err) return err;
    if (type != REG_DWORD) return UnexpectedType();
    // Only exactly four bytes are accepted; shorter or longer data is an error, never a partial
    // read.
    if (data.size() != sizeof(DWORD)) return NewError("DWORD value is not 4 bytes long");
    DWORD value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    return static_cast<uint32_t>(value);
  }

  Error SetDword(const std::string& name, uint32_t value) override {
    const DWORD dword = value;
    return Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
  }

  Error SetString(const std::string& name, const std::string& value) override {
    const std::wstring wide = Widen(value);
    // The size is in bytes and includes the terminating zero, so "ab" is stored as 6 bytes.
    return Set(name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
               static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  }

  Error DeleteSubKey(const std::string& path) override {
    if (!key_.IsValid()) return Status(ERROR_INVALID_HANDLE);
    // In the same registry view (32- or 64-bit) the key was opened in.
    const LSTATUS st = reg::RegDeleteKeyExW(key_.Get(), Widen(path).c_str(), view_, 0);
    return st == ERROR_SUCCESS ? Error() : Status(st);
  }

  Error Close() override {
    if (!key_.IsValid()) return Status(ERROR_INVALID_HANDLE);
    // key_ gives up the handle, RegCloseKey closes it, and the status of that close is what the
    // caller sees.
    const LSTATUS st = reg::RegCloseKey(key_.Release());
    return st == ERROR_SUCCESS ? Error() : Status(st);
  }

 private:
  // One query's outcome; data and type mean something only when error is empty.
  struct Value {
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    Error error;
  };

  // Starts at 256 bytes and grows until the whole value fits, retrying because the value may
  // change size between calls.
  Value Query(const std::string& name) {
    if (!key_.IsValid()) return {{}, REG_NONE, Status(ERROR_INVALID_HANDLE)};
    const std::wstring wide = Widen(name);
    std::vector<BYTE> data(256);
    while (true) {
      DWORD type = REG_NONE;
      DWORD size = static_cast<DWORD>(data.size());
      const LSTATUS st = reg::RegQueryValueExW(key_.Get(), wide.c_str(), nullptr, &type, data.data(), &size);
      if (st == ERROR_MORE_DATA) {
        // On ERROR_MORE_DATA, size holds the bytes needed; growing to at least double keeps
        // retries few, so a 300-byte value against 256 bytes gets 512.
        data.resize(std::max<size_t>(size, data.size() * 2));
        continue;
      }
      if (st != ERROR_SUCCESS) return {{}, REG_NONE, Status(st)};
      // Trims to the bytes actually stored, so Units and the DWORD length check see only the
      // value's data.
      data.resize(size);
      return {std::move(data), type, {}};
    }
  }

  Error Set(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
    if (!key_.IsValid()) return Status(ERROR_INVALID_HANDLE);
    const LSTATUS st = reg::RegSetValueExW(key_.Get(), Widen(name).c_str(), 0, type, data, size);
    return st == ERROR_SUCCESS ? Error() : Status(st);
  }

  win::ScopedHkey key_;
  REGSAM view_;
};

// Keeps only the view bits: KEY_READ | KEY_WOW64_32KEY gives KEY_WOW64_32KEY, and plain KEY_READ
// gives 0.
REGSAM View(uint32_t access) { return access & (KEY_WOW64_64KEY | KEY_WOW64_32KEY); }

class WindowsRegistry final : public Registry {
 public:
  // Paths are relative to HKEY_LOCAL_MACHINE, and access goes to the open unchanged.
  Result<std::unique_ptr<RegistryKey>> OpenKey(const std::string& path, uint32_t access) override {
    win::ScopedHkey key;
    const LSTATUS st = reg::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(path).c_str(), 0, access, key.Receive());
    if (st != ERROR_SUCCESS) return Status(st);
    return std::make_unique<WindowsKey>(std::move(key), View(access));
  }

  Result<CreatedKey> CreateKey(const std::string& path, uint32_t access) override {
    win::ScopedHkey key;
    DWORD disposition = 0;
    const LSTATUS st = reg::RegCreateKeyExW(HKEY_LOCAL_MACHINE, Widen(path).c_str(), 0, nullptr,
                                            REG_OPTION_NON_VOLATILE, access, nullptr, key.Receive(), &disposition);
    if (st != ERROR_SUCCESS) return Status(st);
    // The flag is true when an existing key was opened and false when this call created it.
    return CreatedKey{std::make_unique<WindowsKey>(std::move(key), View(access)),
                      disposition == REG_OPENED_EXISTING_KEY};
  }
};

}  // namespace

// Each call makes a new registry object with no state of its own; the keys it opens own their
// handles.
std::shared_ptr<Registry> LocalMachineRegistry() { return std::make_shared<WindowsRegistry>(); }

}  // namespace base
