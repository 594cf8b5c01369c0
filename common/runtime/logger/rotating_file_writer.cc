/*
 * Keeps one log file under a size limit. Write opens the file lazily through OpenExistingOrNew,
 * rotates through RotateLocked when the record would pass max_bytes, then appends and flushes.
 * Rotation closes the file, renames it to its BackupName, opens an empty file and runs CleanUp,
 * which finds stamped siblings with ListBackups, deletes those past the count or age limit and
 * gzips the rest. Write, Close, Sync and Rotate take mu_ before calling the private helpers.
 */
#include "common/runtime/logger/rotating_file_writer.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "common/base/format.h"
#include "common/runtime/logger/clock.h"
#include "common/runtime/logger/fs_path.h"
#include "common/runtime/logger/gzip.h"

namespace fs = std::filesystem;

namespace logger {
namespace {

constexpr std::string_view kGzipExt = ".gz";
// 2006-01-02T15-04-05.000: sortable, and free of ':' for Windows file names.
constexpr size_t kStampLength = 23;

// Zero-pads to `width` digits; wider numbers stay whole, so year 12345 gives a 24-character stamp
// that ParseStamp then rejects.
void Append(std::string& out, int64_t v, int width) {
  std::string d = std::to_string(v);
  if (static_cast<int>(d.size()) < width) out.append(width - d.size(), '0');
  out += d;
}

std::string Stamp(const base::Time& t) {
  const base::CivilTime c = t.ToUtc().Civil();
  std::string s;
  Append(s, c.year, 4); s += '-'; Append(s, c.month, 2); s += '-'; Append(s, c.day, 2);
  s += 'T';
  Append(s, c.hour, 2); s += '-'; Append(s, c.minute, 2); s += '-'; Append(s, c.second, 2);
  s += '.';
  // Milliseconds only: 345000000 ns prints as "345".
  Append(s, c.nanosecond / 1000000, 3);
  return s;
}

int ReadDigits(std::string_view s, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// Inverse of Stamp: checks the length and the six separator positions, then reads seven digit
// fields, where -1 from ReadDigits marks a non-digit. Field values are not range-checked here.
std::optional<base::Time> ParseStamp(std::string_view s) {
  if (s.size() != kStampLength || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != '-' ||
      s[16] != '-' || s[19] != '.') {
    return std::nullopt;
  }
  const int f[] = {ReadDigits(s, 0, 4), ReadDigits(s, 5, 2),  ReadDigits(s, 8, 2),
                   ReadDigits(s, 11, 2), ReadDigits(s, 14, 2), ReadDigits(s, 17, 2),
                   ReadDigits(s, 20, 3)};
  for (int v : f) {
    if (v < 0) return std::nullopt;
  }
  return base::Time::FromCivil({f[0], f[1], f[2], f[3], f[4], f[5], f[6] * 1000000});
}

struct Backup {
  fs::path path;
  base::Time time;
  bool compressed;
};

// Rotated files beside `path`, newest first.
std::vector<Backup> ListBackups(const fs::path& path) {
  const std::string prefix = PathText(path.stem()) + "-";
  const std::string ext = PathText(path.extension());
  std::vector<Backup> found;
  std::error_code ec;
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // With an error code, a missing directory gives an empty listing instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string name = PathText(entry.path().filename());
    bool compressed = false;
    if (name.size() > kGzipExt.size() && name.ends_with(kGzipExt)) {
      name.resize(name.size() - kGzipExt.size());
      compressed = true;
    }
    if (!name.starts_with(prefix) || !name.ends_with(ext)) continue;
    // Exactly one 23-character stamp must sit between prefix and extension;
    // "plugin.exe-notastamp.log" is skipped here.
    if (name.size() != prefix.size() + kStampLength + ext.size()) continue;
    const auto time = ParseStamp(std::string_view(name).substr(prefix.size(), kStampLength));
    if (time) found.push_back({entry.path(), *time, compressed});
  }
  // Newest first, so CleanUp's count limit keeps the most recent backups.
  std::sort(found.begin(), found.end(),
            [](const Backup& a, const Backup& b) { return a.time.UnixNanos() > b.time.UnixNanos(); });
  return found;
}

}  // namespace

// Inserts "-<UTC stamp>" after the stem in the same directory: "sub/plugin.exe.log" rotated at
// 10:11:12.345 becomes "sub/plugin.exe-2026-02-05T10-11-12.345.log".
fs::path BackupName(const fs::path& path, const base::Time& time) {
  const std::string name = PathText(path.stem()) + "-" + Stamp(time) + PathText(path.extension());
  return path.parent_path() / Utf8Path(name);
}

// path_ reads settings_, not the moved-from argument, which depends on settings_ being declared
// before path_.
RotatingFileWriter::RotatingFileWriter(RotationSettings settings)
    : settings_(std::move(settings)), path_(Utf8Path(settings_.file_name)) {}

RotatingFileWriter::~RotatingFileWriter() { CloseFile(); }

base::Error RotatingFileWriter::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  const auto len = static_cast<int64_t>(bytes.size());
  if (len > settings_.max_bytes) {
    return base::Errorf("write length %d exceeds maximum file size %d", len, settings_.max_bytes);
  }
  if (!file_.is_open()) {
    if (base::Error err = OpenExistingOrNew(bytes.size())) return err;
  }
  // Rotation is checked before writing, so a record never straddles two files: with max 10, 6
  // bytes held plus 5 more makes 11, so the new record starts a fresh file.
  if (size_ + len > settings_.max_bytes) {
    if (base::Error err = RotateLocked()) return err;
  }
  file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushed per record; the stream state checked next covers both the write and the flush.
  file_.flush();
  if (!file_) return base::NewError("write " + settings_.file_name + ": failed");
  size_ += len;
  return {};
}

base::Error RotatingFileWriter::Close() {
  std::lock_guard lock(mu_);
  CloseFile();
  return {};
}

base::Error RotatingFileWriter::Sync() {
  std::lock_guard lock(mu_);
  if (file_.is_open()) file_.flush();
  return {};
}

base::Error RotatingFileWriter::Rotate() {
  std::lock_guard lock(mu_);
  return RotateLocked();
}

// The file must be closed before OpenNew renames it, and CleanUp runs afterwards so the
// just-renamed file is counted and compressed.
base::Error RotatingFileWriter::RotateLocked() {
  CloseFile();
  if (base::Error err = OpenNew()) return err;
  CleanUp();
  return {};
}

void RotatingFileWriter::CloseFile() {
  if (file_.is_open()) file_.close();
  file_.clear();
}

base::Error RotatingFileWriter::OpenExistingOrNew(size_t write_len) {
  std::error_code ec;
  const auto existing = fs::file_size(path_, ec);
  if (ec) return OpenNew();
  // Uses >=: 9 bytes on disk plus a 1-byte write with max 10 rotates before anything is appended.
  if (static_cast<int64_t>(existing + write_len) >= settings_.max_bytes) return RotateLocked();
  file_.open(path_, std::ios::binary | std::ios::app);
  if (!file_.is_open()) return OpenNew();  // not readable as it is: start afresh
  size_ = static_cast<int64_t>(existing);
  return {};
}

base::Error RotatingFileWriter::OpenNew() {
  std::error_code ec;
  if (!path_.parent_path().empty()) fs::create_directories(path_.parent_path(), ec);
  if (fs::exists(path_, ec)) {
    fs::rename(path_, BackupName(path_, Now(settings_.clock)), ec);
    if (ec) return base::NewError("can't rename log file: " + ec.message());
  }
  file_.clear();
  file_.open(path_, std::ios::binary | std::ios::trunc);
  if (!file_.is_open()) return base::NewError("can't open new logfile: " + settings_.file_name);
  size_ = 0;
  return {};
}

void RotatingFileWriter::CleanUp() {
  std::vector<Backup> backups = ListBackups(path_);
  std::error_code ec;
  std::vector<Backup> kept;
  // A rotated file and its compressed copy count once.
  std::vector<int64_t> seen;
  for (const Backup& b : backups) {
    // `seen` holds distinct rotation times, so a plain file and its .gz count once; with
    // max_backups 2 the third distinct time and every older one is removed.
    const bool counted = std::find(seen.begin(), seen.end(), b.time.UnixNanos()) != seen.end();
    if (!counted) seen.push_back(b.time.UnixNanos());
    const bool too_many = settings_.max_backups > 0 && static_cast<int>(seen.size()) > settings_.max_backups;
    const bool too_old = settings_.max_age_days > 0 &&
                         b.time.UnixSeconds() < Now(settings_.clock).UnixSeconds() - int64_t{settings_.max_age_days} * 86400;
    if (too_many || too_old) {
      fs::remove(b.path, ec);
    } else {
      kept.push_back(b);
    }
  }
  for (const Backup& b : kept) {
    if (b.compressed) continue;
    fs::path gz = b.path;
    gz += Utf8Path(kGzipExt);
    // GzipFile's result decides whether the plain backup is removed; after a normal rotation only
    // the ".gz" name remains in the tests.
    if (!GzipFile(b.path, gz)) fs::remove(b.path, ec);
  }
}

}  // namespace logger
