/*
 * Builds the two error kinds that report a COM failure, along with their texts. FromInvoke joins
 * the system message to the server's description and always attaches the exception information as
 * a sub-error, which Causes exposes so that lookups can reach it.
 */
#include "src/microsoft/olewrapper/ole_error.h"

#include <memory>

#include "common/base/format.h"

namespace olewrapper {
namespace {

constexpr char kWhiteSpace[] = " \t\r\n\v\f";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

base::Error ExcepInfoError::New(std::string description, std::string source, uint16_t wcode,
                                uint32_t scode) {
  return base::Error(std::make_shared<ExcepInfoError>(std::move(description), std::move(source),
                                                      wcode, scode));
}

std::string ExcepInfoError::Text() const {
  std::string description = Trim(description_);
  if (!description.empty()) return description;
  // A set wCode wins: with wCode 0x1F and scode 0x80240024, the text ends in 0x1F.
  const uint32_t code = wcode_ != 0 ? wcode_ : scode_;
  if (source_.empty()) return base::Sprintf("0x%X", code);
  return base::Sprintf("%s: 0x%X", source_, code);
}

base::Error OleError::New(uint32_t hresult, std::string text) {
  return base::Error(std::make_shared<OleError>(hresult, std::move(text)));
}

base::Error OleError::FromInvoke(uint32_t hresult, std::string system_text,
                                 const ExcepInfoError& excepinfo) {
  std::string text = std::move(system_text);
  // The description is appended as given, blanks included; only ExcepInfoError::Text trims it.
  if (!excepinfo.Description().empty()) text += " (" + excepinfo.Description() + ")";
  base::Error sub = ExcepInfoError::New(excepinfo.Description(), excepinfo.Source(),
                                        excepinfo.WCode(), excepinfo.SCode());
  return base::Error(std::make_shared<OleError>(hresult, std::move(text), std::move(sub)));
}

std::vector<base::Error> OleError::Causes() const {
  if (!sub_) return {};
  return {sub_};
}

std::string TrimSystemMessage(std::string text) {
  const size_t last = text.find_last_not_of(kWhiteSpace);
  // Only trailing white space goes, and text made only of it becomes empty because erase then
  // starts at 0.
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

}  // namespace olewrapper
