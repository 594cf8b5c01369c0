#pragma once
// The failure of a COM call: its HRESULT, its text and, for a failed invoke,
// the automation exception information (EXCEPINFO) as its sub-failure. The
// wrapper passes these up unchanged; callers add the HRESULT to a message
// with olewrapper::ParseOleErr.

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/error.h"

namespace olewrapper {

inline constexpr uint32_t kSFalse = 0x00000001;
inline constexpr uint32_t kENotImpl = 0x80004001;
inline constexpr uint32_t kEPointer = 0x80004003;
inline constexpr uint32_t kDispEException = 0x80020009;
inline constexpr uint32_t kDispEUnknownName = 0x80020006;

// The exception information a server returned from a failed invoke.
class ExcepInfoError final : public base::ErrorInfo {
 public:
  ExcepInfoError(std::string description, std::string source, uint16_t wcode, uint32_t scode)
      : description_(std::move(description)), source_(std::move(source)), wcode_(wcode),
        scode_(scode) {}

  static base::Error New(std::string description, std::string source, uint16_t wcode,
                         uint32_t scode);

  // The description without surrounding white space or, when there is none,
  // the source and the code (wCode when non-zero, else scode) in hexadecimal.
  std::string Text() const override;
  const std::string& Description() const { return description_; }
  const std::string& Source() const { return source_; }
  uint16_t WCode() const { return wcode_; }
  uint32_t SCode() const { return scode_; }

 private:
  std::string description_;
  std::string source_;
  uint16_t wcode_;
  uint32_t scode_;
};

class OleError final : public base::ErrorInfo {
 public:
  OleError(uint32_t hresult, std::string text, base::Error sub = {})
      : hresult_(hresult), text_(std::move(text)), sub_(std::move(sub)) {}

  // A failure without exception information; `text` is its whole message.
  static base::Error New(uint32_t hresult, std::string text);
  // A failed invoke: `system_text` is the system message of the HRESULT; the
  // server's description, when it gave one, follows in parentheses.
  static base::Error FromInvoke(uint32_t hresult, std::string system_text,
                                const ExcepInfoError& excepinfo);

  std::string Text() const override { return text_; }
  std::vector<base::Error> Causes() const override;
  uint32_t HResult() const { return hresult_; }
  // The exception information of a failed invoke; no error otherwise.
  const base::Error& SubError() const { return sub_; }

 private:
  uint32_t hresult_;
  std::string text_;
  base::Error sub_;
};

// Removes the line breaks and blanks at the end of a system message.
std::string TrimSystemMessage(std::string text);

}  // namespace olewrapper
