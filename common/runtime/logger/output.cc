/*
 * Picks the writer for a configured destination after closing the previous one: standard output,
 * standard error, a size-rotated file, or a discarding writer for any other value.
 */
#include "common/runtime/logger/output.h"

#include "common/runtime/logger/rotating_file_writer.h"

namespace logger {
namespace {

constexpr int64_t kMegabyte = 1024 * 1024;

// Zero or negative limits take the fallback. With MaxSize 0, for example, the file rotates at 20 *
// 1024 * 1024 bytes.
void DefaultBelowOne(int& value, int fallback) {
  if (value < 1) value = fallback;
}

}  // namespace

std::shared_ptr<Writer> SelectOutput(Config& config, const std::shared_ptr<Writer>& previous) {
  if (previous) static_cast<void>(previous->Close());  // the old writer goes either way
  const Destination d = Normalized(config.Destination);
  if (d == kStdout) return NopCloser(StdoutWriter());
  if (d == kStderr) return NopCloser(StderrWriter());
  if (d == kFile) {
    // The defaults are written back into config, so the caller's configuration holds them
    // afterwards.
    DefaultBelowOne(config.MaxSize, 20);
    DefaultBelowOne(config.MaxBackups, 5);
    DefaultBelowOne(config.MaxAge, 30);
    RotationSettings settings;
    settings.file_name = DeriveFileName(config);
    // MaxSize is widened to int64_t before the multiplication, so a large MaxSize does not
    // overflow int.
    settings.max_bytes = int64_t{config.MaxSize} * kMegabyte;
    settings.max_backups = config.MaxBackups;
    settings.max_age_days = config.MaxAge;
    settings.clock = config.Clock;
    return std::make_shared<RotatingFileWriter>(std::move(settings));
  }
  return NopCloser(DiscardWriter());
}

}  // namespace logger
