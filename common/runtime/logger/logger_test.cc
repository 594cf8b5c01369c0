/*
 * Exercises the logger through its public operations: text lines captured by replacing the writer,
 * JSON lines read from the shared memory output or a file, level filtering, escaping of argument
 * values, the registry rules of Create, Update and GetViaName, concurrent writer replacement and
 * the templated wrappers of Log. The registry outlives each test, so SetUp gives every test its
 * own process name and most tests name their loggers distinctly. The host name and clock are fixed
 * so that whole lines can be compared. Captured lines are read only after the logging calls return
 * or their threads are joined.
 */
#include "common/runtime/logger/logger.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/runtime/logger/gzip_test_util.h"
#include "common/runtime/logger/named_logger.h"
#include "common/runtime/logger/options.h"
#include "common/runtime/util/hostname.h"
#include "common/runtime/util/process.h"

namespace logger {
namespace {

// Collects every write as a separate string. The lock lets several logging threads write at once,
// and Writes returns a copy so a reader never sees the vector while it changes.
class CaptureWriter : public Writer {
 public:
  base::Error Write(std::string_view bytes) override {
    std::lock_guard lock(mu);
    writes.emplace_back(bytes);
    return {};
  }
  base::Error Close() override {
    std::lock_guard lock(mu);
    ++closes;
    return {};
  }
  std::vector<std::string> Writes() {
    std::lock_guard lock(mu);
    return writes;
  }
  std::mutex mu;
  std::vector<std::string> writes;
  int closes = 0;
};

// The clock every logger of these tests is given.
base::Time FixedNow() { return base::Time::FromCivil({2026, 2, 5, 10, 11, 12, 123456789}); }

// Each test gets its own process name (the registry lives for the process)
// and a fixed host name.
class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Test names differ, so each test's process name, and the loggers named after it, are new to
    // the registry.
    process_ = std::string("plugin-") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".exe";
    // The program path sits under a bin directory of the temporary directory; the tests that
    // expect files beside the program look there through ProcessDir.
    arg0_ = (std::filesystem::path(testing::TempDir()) / "bin" / process_).string();
    const char* argv[] = {arg0_.c_str()};
    util::SetProcessArgs(1, argv);
  }

  // The plugin's own set-up: standard error, text layout; the text goes to a capture instead.
  std::shared_ptr<Log> PluginLogger(const LogLevel& level, std::shared_ptr<Writer> capture) {
    // The destination is stderr with the text layout by default; SetWriter then sends the text
    // records to the capture instead.
    Config c;
    c.Clock = FixedNow;
    c.MaxSize = 50;
    c.MaxBackups = 1;
    c.LogLevel = level;
    c.ServiceName = "DAVADAVI-ZE-DADARE";
    c.Destination = kStderr;
    base::Result<std::shared_ptr<Log>> made = Create(c);
    EXPECT_FALSE(made.error()) << made.error().Text();
    made.value()->SetWriter(std::move(capture));
    return made.value();
  }

  std::string process_;
  std::string arg0_;
  util::ScopedHostnameReaderForTesting host_{[]() -> base::Result<std::string> { return std::string("HOST01"); }};
};

// Date and time to microseconds, host, service name, then a space; the transaction id and the
// caller follow.
constexpr char kStamp[] = "2026/02/05 10:11:12.123456 HOST01 DAVADAVI-ZE-DADARE ";

TEST_F(LoggerTest, TextLinesOfThePluginLogger) {
  auto capture = std::make_shared<CaptureWriter>();
  auto log = PluginLogger(kInfo, capture);
  // __LINE__ on the same line as the call gives the position that Format captured.
  log->Error("t1", "SERVER_ERROR", "error details: %s", "boom"); const int error_line = __LINE__;
  log->Info("", "started %d of %v", 1, true); const int info_line = __LINE__;
  log->Warn("t2", std::string("done\n")); const int warn_line = __LINE__;
  const std::vector<std::string> writes = capture->Writes();
  ASSERT_EQ(writes.size(), 3u);  // one write per record
  // The caller keeps only its directory and file name; the level name is padded to six characters
  // and followed by a space.
  EXPECT_EQ(writes[0], kStamp + std::string("t1 logger/logger_test.cc:") + std::to_string(error_line) +
                           ": ERROR  SERVER_ERROR error details: boom\n");
  // An empty transaction id leaves two spaces before the caller.
  EXPECT_EQ(writes[1], kStamp + std::string(" logger/logger_test.cc:") + std::to_string(info_line) +
                           ": INFO   started 1 of true\n");
  // The format's own line break is kept and no second one is added.
  EXPECT_EQ(writes[2], kStamp + std::string("t2 logger/logger_test.cc:") + std::to_string(warn_line) +
                           ": WARN   done\n");
}

// A value from outside (a task input, a program's output) cannot start a
// record of its own: its control characters are written as escapes, while
// the format's own text stays as it is.
TEST_F(LoggerTest, ValuesCannotForgeALine) {
  auto capture = std::make_shared<CaptureWriter>();
  auto log = PluginLogger(kDebug, capture);
  // Forged text that imitates a whole record after a line break.
  const std::string forged = "kb\n2026/02/05 10:11:12.123456 HOST01 DAVADAVI-ZE-DADARE t1 x.cc:1: ERROR  FAKE\r\t\x01";
  log->Debug("t1", "taskInput: %s, error: %v", forged, base::NewError("bad\nline")); const int line = __LINE__;
  const std::vector<std::string> writes = capture->Writes();
  ASSERT_EQ(writes.size(), 1u);
  // \n, \r, \t and the control byte become escapes, both in the string argument and in the error's
  // text.
  EXPECT_EQ(writes[0], kStamp + std::string("t1 logger/logger_test.cc:") + std::to_string(line) +
                           ": DEBUG  taskInput: kb\\n2026/02/05 10:11:12.123456 HOST01 DAVADAVI-ZE-DADARE t1 x.cc:1: "
                           "ERROR  FAKE\\r\\t\\x01, error: bad\\nline\n");
}

TEST_F(LoggerTest, LevelDecidesWhichOperationsWrite) {
  struct Case {
    LogLevel level;
    const char* want;  // one letter per written record, in call order T D I W E F
  } cases[] = {{kWarn, "WEF"}, {kOff, ""}, {LogLevel{}, "IWEF"}, {kTrace, "TDIWEF"}, {kFatal, "F"}};
  for (const auto& c : cases) {
    auto capture = std::make_shared<CaptureWriter>();
    Config config;
    config.Clock = FixedNow;
    // The quoted level value keeps each case's name distinct; the unnamed level adds nothing to
    // the name.
    config.Name = std::string("levels") + std::string(c.level.value);
    config.LogLevel = c.level;
    // The discard destination is replaced by the capture below, so records still arrive.
    config.Destination = kDiscard;
    auto log = Create(config).value();
    log->SetWriter(capture);
    log->Trace("", "T");
    log->Debug("", "D");
    log->Info("", "I");
    log->Warn("", "W");
    log->Error("", "E", "");
    log->Fatal("", "F", "");  // the process goes on
    std::string got;
    // After the first ": ", which ends the caller, come the padded level name and a space, seven
    // characters in all; for example ": INFO   I" gives "I". Error and Fatal put their code "E" or
    // "F" first in the message.
    for (const std::string& w : capture->Writes()) got += w.substr(w.find(": ") + 2 + 7, 1);
    EXPECT_EQ(got, c.want) << c.level.value;
    // GetLogLevel reports the effective level, so the unnamed case compares equal to INFO.
    EXPECT_EQ(log->GetLogLevel(), EffectiveLevel(c.level));
  }
}

// A value whose formatting can be seen: it counts its conversions.
struct Observed {
  int* conversions;
  // Each conversion is counted, so the count shows how many arguments were formatted.
  operator base::FmtValue() const {
    ++*conversions;
    return {"main.Observed", "seen", "{Seen:true}"};
  }
};

TEST_F(LoggerTest, SuppressedRecordsAreNotFormatted) {
  auto capture = std::make_shared<CaptureWriter>();
  auto log = PluginLogger(kWarn, capture);
  int conversions = 0;
  const Observed value{&conversions};
  log->Info("", "%v", value);
  log->Debug("", "%v", value);
  log->Trace("", "%v", value);
  // Suppressed records stop at Enabled before any argument is converted.
  EXPECT_EQ(conversions, 0);
  log->Warn("", "%v %+v", value, value);
  // Two arguments make two conversions; the test expects %v to give "seen" and %+v to give
  // "{Seen:true}".
  EXPECT_EQ(conversions, 2);
  ASSERT_EQ(capture->Writes().size(), 1u);
  EXPECT_NE(capture->Writes()[0].find("WARN   seen {Seen:true}\n"), std::string::npos);
}

TEST_F(LoggerTest, ContextAndWithLevelFormsWriteLikeThePlainOnes) {
  auto capture = std::make_shared<CaptureWriter>();
  auto log = PluginLogger(kTrace, capture);
  contextutil::contextData data;
  data.TransactionID = "ctx-tx";
  // The context carries a transaction id, yet the C form still writes no id in the text line.
  const contextutil::Context ctx = contextutil::WithCorrelation({}, data);
  log->ErrorC(ctx, "CODE", "x=%d", 1);
  // The caller level changes nothing visible: the position is still this call.
  log->WarnWithLevel("t9", 2, "w");
  log->FatalWithLevel("t9", 1, "FATAL_CODE", "f");
  const auto writes = capture->Writes();
  ASSERT_EQ(writes.size(), 3u);
  // The C forms carry no transaction id in the text layout.
  EXPECT_NE(writes[0].find("DAVADAVI-ZE-DADARE  logger/logger_test.cc:"), std::string::npos);
  EXPECT_NE(writes[0].find(": ERROR  CODE x=1\n"), std::string::npos);
  EXPECT_NE(writes[1].find(" t9 logger/logger_test.cc:"), std::string::npos);
  EXPECT_NE(writes[2].find(": FATAL  FATAL_CODE f\n"), std::string::npos);
}

TEST_F(LoggerTest, CreateTwiceKeepsTheFirstLoggerAndReturnsTheError) {
  Config c;
  c.Clock = FixedNow;
  // The space in the name is dropped from the derived file name, as the expected error shows.
  c.Name = "My Log";
  c.Destination = kDiscard;
  auto first = Create(c);
  ASSERT_FALSE(first.error());
  c.Destination = kStdout;
  // The second Create fails whatever its configuration, here a different destination.
  auto second = Create(c);
  ASSERT_TRUE(second.error());
  const std::string dir = util::ProcessDir();
  // The separator follows whichever one the process directory uses.
  EXPECT_EQ(second.error().Text(), "LoggerAlreadyInitialized for name :: My Log and File :: " + dir +
                                       std::string(1, dir.find('\\') != std::string::npos ? '\\' : '/') + process_ +
                                       "-MyLog.log");
  // The registered logger kept its configuration.
  EXPECT_EQ(GetViaName("My Log").value(), first.value());
}

TEST_F(LoggerTest, UpdateReconfiguresInPlaceOrCreates) {
  // Never created: Update acts as Create.
  auto capture = std::make_shared<CaptureWriter>();
  // With no name set, the logger takes the process name, which Get also uses.
  Config c;
  c.Clock = FixedNow;
  c.LogLevel = kInfo;
  c.Destination = kDiscard;
  auto made = Update(c);
  ASSERT_FALSE(made.error());
  EXPECT_EQ(Get(), made.value());

  // Reconfigured: same logger, new level, previous writer closed.
  made.value()->SetWriter(capture);
  c.LogLevel = kError;
  c.ServiceName = "svc";
  // The name is the same, so Update reconfigures the logger that Get returns instead of making
  // another.
  auto updated = Update(c);
  ASSERT_FALSE(updated.error());
  EXPECT_EQ(updated.value(), made.value());
  EXPECT_EQ(Get()->GetLogLevel(), kError);
  EXPECT_EQ(capture->closes, 0);  // a set writer is wrapped so that closing does nothing
  auto after = std::make_shared<CaptureWriter>();
  made.value()->SetWriter(after);
  // This is below the new ERROR threshold, so it is dropped.
  made.value()->Warn("", "dropped");
  made.value()->Error("", "E", "kept");
  ASSERT_EQ(after->Writes().size(), 1u);
  EXPECT_NE(after->Writes()[0].find(" svc  logger/logger_test.cc:"), std::string::npos);  // new service
  // No record was logged while capture was the writer.
  EXPECT_TRUE(capture->Writes().empty());
}

TEST_F(LoggerTest, GetViaNameRules) {
  // The discard logger is seeded when the registry is first used, so it exists in every test.
  auto discard = GetViaName("Discard-Logger");
  ASSERT_FALSE(discard.error());
  ASSERT_NE(discard.value(), nullptr);
  // It was made without a level, and a nameless level is in force as INFO.
  EXPECT_EQ(discard.value()->GetLogLevel(), kInfo);

  auto missing = GetViaName("nobody");
  ASSERT_TRUE(missing.error());
  EXPECT_EQ(missing.error().Text(), "logger with Name: nobody does not exist");

  // The empty name and the process name both give the process's logger.
  auto by_empty = GetViaName("");
  ASSERT_FALSE(by_empty.error());
  EXPECT_EQ(by_empty.value(), GetViaName(process_).value());
}

TEST_F(LoggerTest, GetBeforeCreateMakesAFileLoggerBesideTheProgram) {
  const std::filesystem::path file = std::filesystem::path(util::ProcessDir()) / (process_ + ".log");
  // Removing the program's directory ensures that no earlier file exists.
  std::filesystem::remove_all(file.parent_path());
  auto log = Get();
  ASSERT_NE(log, nullptr);
  // The logger Get made keeps its configuration; only the test's clock is added.
  auto* made = dynamic_cast<Logger*>(log.get());
  ASSERT_NE(made, nullptr);
  Config config = made->GetConfig();
  config.Clock = FixedNow;
  made->Reconfigure(config);
  EXPECT_EQ(log->GetLogLevel(), kInfo);
  EXPECT_FALSE(std::filesystem::exists(file));  // opened on the first write
  log->Info("t", "to file");
  // This is below the default INFO threshold, so only the Info line reaches the file.
  log->Debug("t", "not written");
  // __LINE__ here falls on the next line of this expression, three lines below the Info call.
  EXPECT_EQ(ReadFile(file.string()), std::string("2026/02/05 10:11:12.123456 HOST01 ") + process_ +
                                         " t logger/logger_test.cc:" + std::to_string(__LINE__ - 3) +
                                         ": INFO   to file\n");
  std::filesystem::remove_all(file.parent_path());
}

TEST_F(LoggerTest, HostFallsBackToFiller) {
  // Host lookups fail for the whole loop.
  util::ScopedHostnameReaderForTesting failing([]() -> base::Result<std::string> { return base::NewError("no host"); });
  for (const char* filler : {"", "HOST-FILL"}) {
    auto capture = std::make_shared<CaptureWriter>();
    Config c;
    c.Clock = FixedNow;
    // Appending the filler keeps the two loggers' names apart.
    c.Name = std::string("filler") + filler;
    c.Filler = filler;
    c.Destination = kDiscard;
    auto log = Create(c).value();
    log->SetWriter(capture);
    log->Info("t", "m");
    // An empty filler shows as "-".
    const std::string want_host = *filler ? filler : "-";
    // No service name: the process name stands in.
    EXPECT_EQ(capture->Writes().at(0).substr(0, 27 + want_host.size() + 1 + process_.size() + 1),
              "2026/02/05 10:11:12.123456 " + want_host + " " + process_ + " ");
  }
}

class JsonLayoutTest : public LoggerTest {
 protected:
  std::shared_ptr<Log> JsonLogger(const std::string& name, const LogLevel& level) {
    // Every memory logger shares the memory output, so each JSON logger starts with it empty.
    MemoryOutput()->Clear();
    Config c;
    c.Clock = FixedNow;
    c.Name = name;
    c.LogLevel = level;
    c.ServiceName = "DAVADAVI-ZE-DADARE";
    c.Destination = kMemory;
    c.LogFormat = "JSON";
    return Create(c).value();
  }
};

TEST_F(JsonLayoutTest, RecordLine) {
  auto log = JsonLogger("json-record", kInfo);
  log->Error("t1", "SERVER_ERROR", "details: %s", "boom"); const int line = __LINE__;
  log->Debug("t1", "suppressed");
  // There is one line per record, with Caller first. The date keeps all nine fraction digits,
  // empty fields are left out, and the transaction id becomes CorrelationId. The suppressed Debug
  // adds nothing.
  EXPECT_EQ(MemoryOutput()->Contents(),
            "{\"Caller\":\"logger/logger_test.cc:" + std::to_string(line) +
                "\",\"Event\":{\"Date\":\"2026-02-05T10:11:12.123456789Z\",\"Type\":\"ERROR\","
                "\"Message\":\"SERVER_ERROR details: boom\"},\"Host\":{\"HostName\":\"HOST01\"},"
                "\"Service\":{\"Name\":\"DAVADAVI-ZE-DADARE\"},\"Resource\":{\"CorrelationId\":\"t1\"}}\n");
}

TEST_F(JsonLayoutTest, EmptyResourceEventDataAndContextFromOptions) {
  auto log = JsonLogger("json-options", kInfo);
  contextutil::contextData data;
  data.AgentID = "ag";
  data.RequestID = "rq";
  // With makes an unregistered child that writes to the same memory output.
  auto child = log->With({WithEventData("step", std::string("scan")),
                          WithContext(contextutil::WithCorrelation({}, data))});
  child->Info("t2", "m");  // empty TransactionID in the context: the given id
  log->InfoC(contextutil::Context(), "n");  // a context without a record: nothing at all
  const std::string out = MemoryOutput()->Contents();
  EXPECT_NE(out.find("\"Event\":{\"Date\":\"2026-02-05T10:11:12.123456789Z\",\"Type\":\"INFO\","
                     "\"Message\":\"m\",\"step\":\"scan\"}"),
            std::string::npos)
      << out;
  // CorrelationId comes from the id given to Info; AgentId and RequestId come from the context
  // option.
  EXPECT_NE(out.find("\"Resource\":{\"CorrelationId\":\"t2\",\"AgentId\":\"ag\",\"RequestId\":\"rq\"}}\n"),
            std::string::npos)
      << out;
  // The second record still has Host and Service, with an empty Resource.
  EXPECT_NE(out.find("\"Message\":\"n\"},\"Host\":{\"HostName\":\"HOST01\"},"
                     "\"Service\":{\"Name\":\"DAVADAVI-ZE-DADARE\"},\"Resource\":{}}\n"),
            std::string::npos)
      << out;
}

TEST_F(JsonLayoutTest, LogEventInBothLayouts) {
  Event event;
  event.LogLevel = " AUDIT ";
  event.Message = "patched";
  event.Error = std::make_shared<const logger::Error>(logger::Error{"E1", "m", "", ""});
  contextutil::contextData data;
  data.TransactionID = "tx";
  const contextutil::Context ctx = contextutil::WithCorrelation({}, data);

  auto json_log = JsonLogger("json-event", kOff);  // OFF: the core's threshold is info
  json_log->LogEvent(&ctx, event); const int json_line = __LINE__;
  // LogEvent ignores the OFF threshold. The JSON layout trims the type to "AUDIT", takes the date
  // from the clock because the event's date is zero, and keeps only the non-empty Error members.
  EXPECT_EQ(MemoryOutput()->Contents(),
            "{\"Caller\":\"logger/logger_test.cc:" + std::to_string(json_line) +
                "\",\"Event\":{\"Date\":\"2026-02-05T10:11:12.123456789Z\",\"Type\":\"AUDIT\","
                "\"Message\":\"patched\",\"Error\":{\"ID\":\"E1\",\"Message\":\"m\"}},"
                "\"Host\":{\"HostName\":\"HOST01\"},\"Service\":{\"Name\":\"DAVADAVI-ZE-DADARE\"},"
                "\"Resource\":{\"CorrelationId\":\"tx\"}}\n");

  auto capture = std::make_shared<CaptureWriter>();
  auto text_log = PluginLogger(kOff, capture);
  text_log->Info("t", "not written at OFF");
  text_log->LogEvent(&ctx, event); const int text_line = __LINE__;
  ASSERT_EQ(capture->Writes().size(), 1u);
  // In the text layout the event goes through EncodeJson: its own zero date, the untrimmed type,
  // and the "Id" and "CorrelationID" keys. The raw LogLevel stands where the level name goes.
  EXPECT_EQ(capture->Writes()[0],
            kStamp + std::string(" logger/logger_test.cc:") + std::to_string(text_line) +
                ":  AUDIT  {\"Event\":{\"Date\":\"0001-01-01T00:00:00Z\",\"Type\":\" AUDIT \","
                "\"Message\":\"patched\",\"Error\":{\"Id\":\"E1\",\"Message\":\"m\"}},"
                "\"Resource\":{\"CorrelationID\":\"tx\"}}\n");

  event.Data = {{"ratio", std::nan("")}};  // no JSON form: printed with field names
  text_log->LogEvent(nullptr, event);
  ASSERT_EQ(capture->Writes().size(), 2u);
  // The NaN makes EncodeJson fail, so the line falls back to the DescribeWithFields form.
  EXPECT_NE(capture->Writes()[1].find(":  AUDIT  {Event:{Date:0001-01-01 00:00:00 +0000 UTC Source: LogLevel: AUDIT "),
            std::string::npos)
      << capture->Writes()[1];
}

TEST_F(JsonLayoutTest, DiscardAndTextLayoutsWriteNoJson) {
  auto discard = JsonLogger("json-discard-probe", kInfo);  // clears the memory sink
  Config c;
  c.Clock = FixedNow;
  c.Name = "json-discard";
  c.Destination = kDiscard;
  c.LogFormat = "JSON";
  // The discard destination writes nothing, even in the JSON layout.
  Create(c).value()->Info("t", "nowhere");
  c.Name = "text-memory";
  c.Destination = kMemory;
  c.LogFormat = "json";  // only the exact text selects JSON
  auto text = Create(c).value();
  auto capture = std::make_shared<CaptureWriter>();
  text->SetWriter(capture);
  text->Info("t", "as text");
  // Neither the discard logger nor the logger with lowercase "json" reached the memory output.
  EXPECT_EQ(MemoryOutput()->Contents(), "");
  EXPECT_EQ(capture->Writes().size(), 1u);
  // Sync on this text logger gives no error.
  EXPECT_FALSE(text->Sync());
}

TEST_F(LoggerTest, FileDestinationWritesJsonThroughTheRotatingFile) {
  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "json_file" / "x.log";
  std::filesystem::remove_all(file.parent_path());
  Config c;
  c.Clock = FixedNow;
  c.Name = "json-file";
  c.FileName = file.string();
  c.LogFormat = "JSON";
  auto log = Create(c).value();
  for (int i = 0; i < 150; ++i) log->Info("t", "n");  // no sampling on a file
  const std::string content = ReadFile(file.string());
  // All 150 records reached the file, one line each.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 150);
  // rfind at position 0 checks that the content starts with the JSON Caller member.
  EXPECT_EQ(content.rfind("{\"Caller\":\"logger/logger_test.cc:", 0), 0u);
  std::filesystem::remove_all(file.parent_path());
}

// Several threads log while the writer is replaced: every record arrives
// whole, in one write, in exactly one of the writers.
TEST_F(LoggerTest, ConcurrentLoggingWhileTheWriterIsReplaced) {
  auto first = std::make_shared<CaptureWriter>();
  auto log = PluginLogger(kInfo, first);
  std::vector<std::shared_ptr<CaptureWriter>> writers{first};
  constexpr int kThreads = 4;
  constexpr int kRecords = 2000;
  std::atomic<bool> go{false};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kRecords; ++i) log->Info("tx", "thread %d record %d %s", t, i, std::string(100, 'p'));
      ++finished;
    });
  }
  go = true;
  // Keep replacing the writer for as long as records are written.
  while (finished < kThreads) {
    auto next = std::make_shared<CaptureWriter>();
    writers.push_back(next);
    log->SetWriter(next);
    std::this_thread::yield();
  }
  for (auto& th : threads) th.join();

  // seen[t][i] marks each record, so a duplicate fails at once and a missing record shows in the
  // total.
  std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kRecords, false));
  size_t total = 0;
  for (const auto& w : writers) {
    for (const std::string& line : w->Writes()) {
      ++total;
      int t = -1, i = -1;
      const size_t at = line.find(": INFO   thread ");
      ASSERT_NE(at, std::string::npos) << line;
      // The whole record must be in one write: its stamp, its two numbers and its 100-character
      // tail.
      ASSERT_EQ(std::sscanf(line.c_str() + at, ": INFO   thread %d record %d", &t, &i), 2) << line;
      const std::string want_tail = " " + std::string(100, 'p') + "\n";
      ASSERT_EQ(line.substr(line.size() - want_tail.size()), want_tail) << line;
      ASSERT_EQ(line.rfind(kStamp + std::string("tx logger/logger_test.cc:"), 0), 0u) << line;
      ASSERT_FALSE(seen[t][i]) << line;
      seen[t][i] = true;
    }
  }
  // 4 threads of 2000 records make 8000 lines across all writers, none lost or repeated.
  EXPECT_EQ(total, size_t{kThreads} * kRecords);
  // More than two writers means the writer was replaced at least twice during the run.
  EXPECT_GT(writers.size(), 2u);
}

// A writer whose Write waits until the test lets it go on. The hand-over
// lives outside the writer so that it stays valid whatever the writer's fate.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false;
  bool released = false;
};

class GatedWriter : public Writer {
 public:
  // Holds a reference to the Gate, which lives in the test's frame and outlives the writer.
  explicit GatedWriter(Gate& gate) : gate_(gate) {}
  base::Error Write(std::string_view bytes) override {
    std::unique_lock lock(gate_.mu);
    gate_.entered = true;
    gate_.cv.notify_all();
    // Signals that a record has entered Write, then blocks until released, so that write stays in
    // progress meanwhile.
    gate_.cv.wait(lock, [&] { return gate_.released; });
    data_.append(bytes);
    return {};
  }
  base::Error Close() override { return {}; }

 private:
  Gate& gate_;
  std::string data_;
};

TEST_F(LoggerTest, WriterReplacedMidRecordStaysAliveUntilTheRecordIsWritten) {
  Gate gate;
  auto gated = std::make_shared<GatedWriter>(gate);
  const std::weak_ptr<GatedWriter> watch = gated;
  // After the move the test holds only the weak pointer, so its expiry shows whether anything
  // still holds the writer.
  auto log = PluginLogger(kInfo, std::move(gated));
  std::thread writer_thread([&] { log->Info("t", "in flight"); });
  {
    std::unique_lock lock(gate.mu);
    // Waits until the record is inside Write before replacing the writer.
    gate.cv.wait(lock, [&] { return gate.entered; });
  }
  // The replaced writer must not be released while its Write is still running.
  log->SetWriter(std::make_shared<CaptureWriter>());
  EXPECT_FALSE(watch.expired());  // the record in flight still holds it
  {
    std::lock_guard lock(gate.mu);
    gate.released = true;
  }
  gate.cv.notify_all();
  writer_thread.join();
  // Once the record finishes, the logger no longer holds any reference to the writer.
  EXPECT_TRUE(watch.expired());  // and nothing else does
}

// A test double of the interface sees the message and the caller's position.
class RecordingLog : public Log {
 public:
  LogLevel GetLogLevel() const override { return kInfo; }
  std::shared_ptr<Writer> GetWriter() const override { return nullptr; }
  void SetWriter(std::shared_ptr<Writer>) override {}
  base::Error Sync() override { return {}; }
  std::shared_ptr<Log> With(const OptionList&) const override { return nullptr; }

  std::string message;
  std::string file;
  int line = 0;
  int depth = -1;
  int enabled_calls = 0;

 protected:
  bool Enabled(const LogLevel& level) const override {
    // Enabled is const, so the count is kept through const_cast.
    ++const_cast<RecordingLog*>(this)->enabled_calls;
    // The threshold is INFO, so the Debug call below is suppressed.
    return LevelAdmits(kInfo, level);
  }
  void Emit(const LogLevel&, std::string_view, const contextutil::Context*, const std::string& m,
            const char* f, int l, int d) override {
    message = m;
    file = f;
    line = l;
    depth = d;
  }
  void EmitEvent(const contextutil::Context*, const Event&, const char*, int) override {}
};

TEST(LogInterfaceTest, WrappersJoinCodeAndCaptureTheCallSite) {
  RecordingLog log;
  // A doubled %% prints one %, and the code comes before the message with a space between them.
  log.ErrorWithLevel("t", 3, "PATCH_INSTALL_ERROR", "%s: %d%%", "x", 5); const int line = __LINE__;
  EXPECT_EQ(log.message, "PATCH_INSTALL_ERROR x: 5%");
  // Format captures the full path of the calling file; the text layout shows it shortened.
  EXPECT_EQ(log.file, __FILE__);
  EXPECT_EQ(log.line, line);
  EXPECT_EQ(log.depth, 3);
  log.Error("t", "", "no code");
  // An empty code still adds the joining space.
  EXPECT_EQ(log.message, " no code");
  log.Info("t", "%s", "only");
  EXPECT_EQ(log.message, "only");
  log.Debug("t", "skipped");
  EXPECT_EQ(log.message, "only");
  // Enabled is asked once per call, including the suppressed Debug.
  EXPECT_EQ(log.enabled_calls, 4);
}

}  // namespace
}  // namespace logger
