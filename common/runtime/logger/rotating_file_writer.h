#pragma once
// A log file that opens on the first write, appends to what is there, and
// when a write would pass the maximum size renames the file to
// "<name>-<UTC time stamp><ext>" (for example plugin-2026-02-05T10-11-12.123.log),
// starts a new one, gzips the rotated files and removes those beyond the
// backup count or older than the maximum age.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "common/base/time.h"
#include "common/runtime/logger/writer.h"

namespace logger {

struct RotationSettings {
  std::string file_name;  // UTF-8
  int64_t max_bytes = 0;
  int max_backups = 0;  // 0 keeps all
  int max_age_days = 0;  // 0 keeps all
  // The backups' time stamps and ages; empty: base::Time::Now.
  base::Clock clock;
};

class RotatingFileWriter : public Writer {
 public:
  explicit RotatingFileWriter(RotationSettings settings);
  ~RotatingFileWriter() override;
  RotatingFileWriter(const RotatingFileWriter&) = delete;
  RotatingFileWriter& operator=(const RotatingFileWriter&) = delete;

  // A write longer than the maximum size fails. A later write after Close
  // opens the file again.
  base::Error Write(std::string_view bytes) override;
  base::Error Close() override;
  base::Error Sync() override;
  // Starts a new file now.
  base::Error Rotate();

  const RotationSettings& settings() const { return settings_; }

 private:
  base::Error OpenExistingOrNew(size_t write_len);
  base::Error OpenNew();
  base::Error RotateLocked();
  void CloseFile();
  // Compresses rotated files and removes the surplus.
  void CleanUp();

  const RotationSettings settings_;
  const std::filesystem::path path_;
  std::mutex mu_;
  std::ofstream file_;
  int64_t size_ = 0;
};

// The name a file rotated at `time` gets, beside `path`.
std::filesystem::path BackupName(const std::filesystem::path& path, const base::Time& time);

}  // namespace logger
