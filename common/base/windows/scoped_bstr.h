#pragma once
// An owned BSTR, freed with SysFreeString.

#include <windows.h>

#include <oleauto.h>

#include <string>
#include <string_view>

namespace base::win {

class ScopedBstr {
 public:
  ScopedBstr() = default;
  explicit ScopedBstr(std::string_view utf8);
  ~ScopedBstr() { Reset(); }
  ScopedBstr(ScopedBstr&& other) noexcept : bstr_(other.Release()) {}
  ScopedBstr& operator=(ScopedBstr&& other) noexcept;
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;

  BSTR Get() const { return bstr_; }
  // Hands the string to the caller, who frees it.
  [[nodiscard]] BSTR Release();
  void Reset(BSTR bstr = nullptr);
  // For out-parameters; the holder must be empty.
  BSTR* Receive();

  // The UTF-8 text of any BSTR (null reads as "").
  static std::string ToUtf8(BSTR bstr);

 private:
  BSTR bstr_ = nullptr;
};

}  // namespace base::win
