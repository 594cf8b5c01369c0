/*
 * Tests the install route end to end through RouteHandler, over a fake system whose launcher,
 * update agent, message table and clock the fixture controls, and a log that records every
 * message. Each case runs in its own temporary working folder, builds a fresh route with Make and
 * decodes the JSON body of the 200 reply, so assertions read fields such as status, stderr and
 * downloadError. Refusals, undecodable metadata, time limits, update-agent outcomes and an
 * exception thrown by the agent are each checked against the reply, the launcher's recorded calls,
 * the agent's installs and the logged lines.
 */
#include "src/handler/patch_install.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/base/base64.h"
#include "common/base/format.h"
#include "common/plugin/protocol/byte_stream.h"
#include "tests/fakes/agent/fake_agent.h"
#include "tests/fakes/logger/recording_log.h"
#include "tests/fakes/process/fake_launcher.h"
#include "tests/fakes/system/fake_system.h"

namespace handler {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// The fake launcher resolves "dism" to this path, so a DISM run shows up in Calls() under it.
constexpr char kDismPath[] = "C:\\Windows\\System32\\dism.exe";
constexpr char kUpdateID[] = "dde3aa61-4163-4669-8c34-52832ef936ae";

// A reply taken apart; `json` is a discarded value when the body is not JSON.
struct Reply {
  int status = 0;
  protocol::Headers headers;
  std::string body;
  nlohmann::json json;
};

class PatchInstallTest : public ::testing::Test {
 protected:
  PatchInstallTest()
      : log_(std::make_shared<fakes::RecordingLog>()), launcher_(std::make_shared<fakes::FakeLauncher>()),
        agent_(std::make_shared<fakes::FakeAgent>()), dir_(MakeTempDir()) {
    launcher_->AddProgram("dism", kDismPath);
    // The route's configuration: the path logged on each request, the broker path of every reply
    // and a two-hour default time limit.
    cfg_.PluginPath.Install = "/os-patching/install";
    cfg_.AgentPath.Install = "/os_patching_installation_result";
    cfg_.InstallTimeout = 2h;
    // The installers make their work folders below the working directory,
    // which the parallel cases would otherwise share.
    std::filesystem::current_path(dir_);
  }
  // Returns to the earlier working directory before removing the folder that was current.
  ~PatchInstallTest() override {
    std::filesystem::current_path(previous_dir_);
    std::filesystem::remove_all(dir_);
  }

  // A folder of this test alone: ctest runs the cases as parallel processes,
  // which may place their fixtures at the same address.
  static std::filesystem::path MakeTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "patch-install-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so the returned path is the created folder;
    // on failure the case is marked failed and the template comes back unchanged.
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return tmpl;
  }

  // The route as the route table holds it.
  protocol::HandleRoute Make() {
    // A new route is built on each call, so a change to now_ or agent_ made before Handle takes
    // effect. Code 1460 is worded "Timeout." for the time-limit cases.
    fakes::FakeSystem fake;
    fake.launcher = launcher_;
    fake.messages[1460] = "Timeout.";
    fake.now = now_;
    fake.update_agent = agent_;
    return RouteHandler(log_, std::make_shared<PatchInstall>(cfg_, log_, fake.System()));
  }
  // Writes a small file in the case's folder and returns its absolute path, which the path checks
  // require.
  std::string File(const std::string& name) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "package";
    return path;
  }
  static std::string Input(const std::string& file_path, const std::string& metadata) {
    return base::Base64Encode(
        nlohmann::json{{"executionID", "exec-7"}, {"filePath", file_path}, {"metadata", metadata}}.dump());
  }
  // This metadata carries no execution id, so the route logs the zero id for it.
  static std::string Metadata(const std::string& installer_type, const std::string& update_id = kUpdateID) {
    return nlohmann::json{{"update_id", update_id}, {"installer_type", installer_type}, {"kb_article_id", "5034441"}}
        .dump();
  }
  protocol::Request Request(const std::string& task_input, std::map<std::string, std::string> extra = {}) {
    protocol::Request r;
    r.Path = "/os-patching/install";
    r.Headers.SetKeyValue(protocol::kHeaderRequestId, "req-42");
    // An empty task input leaves the header out entirely, which the route reports as an empty task
    // input.
    if (!task_input.empty()) r.Headers.SetKeyValue(protocol::kHeaderTaskInput, task_input);
    for (auto& [k, v] : extra) r.Headers.SetKeyValue(k, v);
    return r;
  }
  // Runs the request; a handled installation must give a 200 reply.
  Reply Handle(const protocol::Request& request) {
    protocol::RouteResult result = Make()(request);
    EXPECT_FALSE(result.error()) << result.error().Text();
    EXPECT_TRUE(result.reply() != nullptr);
    Reply reply;
    if (!result.reply()) return reply;
    reply.status = result.reply()->Status;
    reply.headers = result.reply()->Headers;
    reply.body = protocol::ReadAll(*result.reply()->Body).value();
    // Parses without exceptions, so a body that is not JSON fails the field checks instead of
    // aborting the case.
    reply.json = nlohmann::json::parse(reply.body, nullptr, false);
    return reply;
  }

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<fakes::RecordingLog> log_;
  std::shared_ptr<fakes::FakeLauncher> launcher_;
  std::shared_ptr<fakes::FakeAgent> agent_;
  std::filesystem::path dir_;
  // Initialised before the constructor body changes directory, so it holds the folder to return
  // to.
  std::filesystem::path previous_dir_ = std::filesystem::current_path();
  base::Time now_ = fakes::FakeNow();
};

// Drives FormResponseBodyFromOutputs directly: each row gives the installer type and standard
// error that go in and the Status, Stderr and DownloadError that come out.
TEST(FormResponseBodyTest, StatusAndSplitRules) {
  struct Case {
    std::string installer_type, stderr_text, status, reply_stderr, download_error;
  };
  const std::string dl = "OS_PATCHING_DOWNLOAD_ERROR: failed";
  // Exactly PATCH_DOESNT_EXIST is success and one more character is not; only WUAPI moves the
  // download error out of Stderr.
  const std::vector<Case> cases = {
      {"DISM", "", "Success", "", ""},
      {"DISM", "PATCH_DOESNT_EXIST", "Success", "PATCH_DOESNT_EXIST", ""},
      {"DISM", "PATCH_DOESNT_EXIST.", "Failed", "PATCH_DOESNT_EXIST.", ""},
      {"", dl, "Failed", dl, ""},
      {"WUAPI", dl, "Failed", "", dl},
      {"WUAPI", "OS_PATCHING_INSTALL_ERROR: x", "Failed", "OS_PATCHING_INSTALL_ERROR: x", ""},
  };
  patching::OSInstallationInputMessage input{"exec-1", "C:\\p.cab", "{\"a\":1}"};
  for (const Case& c : cases) {
    patching::OSPatchingMailboxMetadata metadata;
    metadata.InstallerType = c.installer_type;
    const auto m = FormResponseBodyFromOutputs(input, metadata, "out", c.stderr_text, fakes::FakeNow());
    EXPECT_EQ(m.Status, c.status) << c.installer_type << " " << c.stderr_text;
    EXPECT_EQ(m.Stderr, c.reply_stderr) << c.installer_type << " " << c.stderr_text;
    EXPECT_EQ(m.DownloadError, c.download_error) << c.installer_type << " " << c.stderr_text;
    EXPECT_EQ(m.Stdout, "out");
    EXPECT_EQ(m.ExecutionID, "exec-1");
    EXPECT_EQ(m.Metadata, "{\"a\":1}");
  }
}

// A DISM .cab with the launcher's default answer: one launch, the package deleted afterwards and
// the reply's headers set for the installation-result path.
TEST_F(PatchInstallTest, CabSuccessReply) {
  const std::string cab = File("kb.cab");
  const std::string metadata = Metadata("DISM");
  const Reply reply = Handle(Request(Input(cab, metadata)));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers.GetKeyValue(protocol::kHeaderBrokerPath), "/os_patching_installation_result");
  EXPECT_EQ(reply.headers.GetKeyValue(protocol::kHeaderPersistData), "true");
  EXPECT_EQ(reply.headers.GetKeyValue(protocol::kHeaderRequestId), "req-42");
  EXPECT_EQ(reply.headers.GetKeyValue(protocol::kHeaderContentType), "text/json");
  // The prefix pins the order of the JSON fields as well as their values.
  EXPECT_THAT(reply.body, StartsWith("{\"executionID\":\"exec-7\",\"status\":\"Success\",\"stdout\":\"\",\"stderr\":\"\","
                                     "\"downloadError\":\"\",\"metadata\":"));
  EXPECT_EQ(reply.json["metadata"], metadata);
  EXPECT_THAT(reply.json["timestampUTC"].get<std::string>(), ::testing::EndsWith("Z"));
  ASSERT_EQ(launcher_->Calls().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(cab));
  const auto info = log_->Messages("INFO");
  EXPECT_THAT(info, Contains("received request with path: /os-patching/install"));
  // The execution id logged comes from the metadata, which Metadata() leaves without one, hence
  // the zero id.
  EXPECT_THAT(info, Contains("TaskInput for path:/os-patching/install, executionID: 00000000-0000-0000-0000-000000000000, "
                             "updateID:dde3aa61-4163-4669-8c34-52832ef936ae, KBArticleID:5034441"));
  EXPECT_THAT(info, Contains("dism installation for windows patch with id: dde3aa61-4163-4669-8c34-52832ef936ae has started"));
  EXPECT_THAT(info, Contains("dism installation for windows patch with id dde3aa61-4163-4669-8c34-52832ef936ae has "
                             "finished successfully"));
}

// Every reply of the route carries the time its clock tells when the reply
// is made, whichever way the installation went.
TEST_F(PatchInstallTest, RepliesAreStampedByTheClock) {
  struct Case {
    std::string name, task_input;
    base::Time now;
    std::string stamp;
  };
  // One case for each way a reply is made: an installation, metadata that fails, a path refused
  // for being empty and an update-agent install. The stamps show fractional seconds trimmed of
  // trailing zeros and left out when zero.
  const std::vector<Case> cases = {
      {"Installed", Input(File("kb.cab"), Metadata("DISM")), base::Time::FromUnix(1709618828, 500000000),
       "2024-03-05T06:07:08.5Z"},
      {"MetadataThatDoesNotDecode", Input(File("kb.cab"), ""), base::Time::FromUnix(1709705228, 0),
       "2024-03-06T06:07:08Z"},
      {"Refused", Input("", Metadata("DISM")), base::Time::FromUnix(1709791628, 123),
       "2024-03-07T06:07:08.000000123Z"},
      {"UpdateAgent", Input("", Metadata("WUAPI")), base::Time::FromUnix(1709878028, 0), "2024-03-08T06:07:08Z"},
  };
  for (const Case& c : cases) {
    // Make reads now_ when Handle builds the route, so each case's clock is in place for its
    // reply.
    now_ = c.now;
    const Reply reply = Handle(Request(c.task_input));
    EXPECT_EQ(reply.json["timestampUTC"], c.stamp) << c.name;
  }
}

// With the launcher answering exit code 3010 and an empty installer type, the reply is Success,
// with the exit status in stdout and an empty stderr.
TEST_F(PatchInstallTest, RebootRequiredIsSuccess) {
  launcher_->AnswerRun(kDismPath, base::ProcessOutcome{"", "", 3010, false});
  const Reply reply = Handle(Request(Input(File("kb.cab"), Metadata(""))));
  EXPECT_EQ(reply.json["status"], "Success");
  EXPECT_EQ(reply.json["stdout"], "exit status 3010");
  EXPECT_EQ(reply.json["stderr"], "");
}

TEST_F(PatchInstallTest, RefusalsAreFailedReplies) {
  struct Case {
    std::string name, path, installer_type, stderr_text;
  };
  // The upper-case file exists, but its extension is not matched, so it is refused and must still
  // be there at the end.
  const std::string upper = File("KB.CAB");
  const std::string other = File("kb.exe");
  const std::string missing = (dir_ / "gone.cab").string();
  const std::vector<Case> cases = {
      {"EmptyPath", "", "DISM", "received empty filepath"},
      {"MissingFile", missing, "DISM", "file is not present for path: " + missing},
      {"UpperCaseExtension", upper, "", "not implemented for this type of file, path: " + upper + ", installerType: "},
      {"UnknownExtension", other, "DISM", "not implemented for this type of file, path: " + other + ", installerType: DISM"},
      // Refused before the file is looked at.
      {"UnknownInstaller", missing, "MSI", "not implemented for this type of file, path: " + missing + ", installerType: MSI"},
      // Only a plain absolute path: a file reached by a relative one is not
      // installed, nor deleted.
      {"RelativePath", "kb.cab", "DISM", "refused filepath \"kb.cab\": not an absolute path"},
      {"DotDot", (dir_ / ".." / dir_.filename() / "kb.cab").string(), "DISM",
       "refused filepath " + base::Quote((dir_ / ".." / dir_.filename() / "kb.cab").string()) + ": a relative name"},
      {"LineBreak", upper + "\n", "DISM", "refused filepath " + base::Quote(upper + "\n") + ": a control character"},
  };
  for (const Case& c : cases) {
    const std::string metadata = Metadata(c.installer_type);
    const Reply reply = Handle(Request(Input(c.path, metadata)));
    EXPECT_EQ(reply.status, 200) << c.name;
    EXPECT_EQ(reply.json["status"], "Failed") << c.name;
    EXPECT_EQ(reply.json["stderr"], c.stderr_text) << c.name;
    EXPECT_EQ(reply.json["stdout"], "") << c.name;
    EXPECT_EQ(reply.json["executionID"], "exec-7") << c.name;
    EXPECT_EQ(reply.json["metadata"], metadata) << c.name;
  }
  // No case reaches a launch or the update agent.
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
  EXPECT_TRUE(agent_->Installs().empty());
  EXPECT_TRUE(std::filesystem::exists(upper));
}

TEST_F(PatchInstallTest, MetadataThatDoesNotDecode) {
  // An empty text and an update id that is not a UUID both fail to decode; the error text becomes
  // stderr and the metadata is echoed unchanged.
  for (const std::string& metadata : {std::string(""), std::string("{\"update_id\":\"\"}")}) {
    const Reply reply = Handle(Request(Input(File("kb.cab"), metadata)));
    EXPECT_EQ(reply.json["status"], "Failed");
    EXPECT_EQ(reply.json["stderr"], metadata.empty() ? "unexpected end of JSON input" : "invalid UUID length: 0");
    EXPECT_EQ(reply.json["metadata"], metadata);
  }
  // Only the error from the empty metadata is looked for in the log.
  EXPECT_THAT(log_->Messages("ERROR"), Contains("PATCH_INSTALL_ERROR error unmarshalling metadata: unexpected end of JSON input"));
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
}

TEST_F(PatchInstallTest, BadTaskInputIsAnErrorReply) {
  struct Case {
    std::string name, task_input, error_start;
  };
  // Each case fails at a different stage: no header, then base64, then JSON, then the shape of the
  // record.
  const std::vector<Case> cases = {
      {"Absent", "", "empty task input"},
      {"NotBase64", "!!!not-base64", "illegal base64 data at input byte 0"},
      {"NotJson", base::Base64Encode("hello"), "invalid character"},
      {"WrongShape", base::Base64Encode("{\"filePath\":5}"), "json: cannot unmarshal number"},
  };
  for (const Case& c : cases) {
    // Unlike installation failures, these give both an error and a 500 reply to "/errors" whose
    // body is the error text.
    protocol::RouteResult result = Make()(Request(c.task_input));
    ASSERT_TRUE(result.error()) << c.name;
    EXPECT_THAT(result.error().Text(), StartsWith(c.error_start)) << c.name;
    ASSERT_TRUE(result.reply() != nullptr) << c.name;
    EXPECT_EQ(result.reply()->Status, 500) << c.name;
    EXPECT_EQ(result.reply()->Headers.GetKeyValue(protocol::kHeaderBrokerPath), "/errors") << c.name;
    EXPECT_EQ(protocol::ReadAll(*result.reply()->Body).value(), result.error().Text()) << c.name;
  }
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
}

TEST_F(PatchInstallTest, TimeLimitFromHeaderElseConfiguration) {
  struct Case {
    std::optional<std::string> header;
    std::chrono::seconds want;
  };
  // Absent, empty, non-numeric, zero and too-large headers fall back to the configured two hours;
  // a leading plus sign is accepted.
  const std::vector<Case> cases = {{std::nullopt, 2h}, {"", 2h},  {"abc", 2h},        {"0", 2h},
                                   {"90", 90s},        {"+7", 7s}, {"99999999999", 2h}};
  for (const Case& c : cases) {
    std::map<std::string, std::string> headers;
    if (c.header) headers[std::string(protocol::kHeaderExecutionTimeout)] = *c.header;
    // Taken before the request, so the window bounds the deadline that the launcher recorded for
    // the run.
    const auto before = std::chrono::steady_clock::now();
    Handle(Request(Input(File("kb.cab"), Metadata("DISM")), headers));
    const auto calls = launcher_->Calls();
    ASSERT_FALSE(calls.empty());
    ASSERT_TRUE(calls.back().deadline.has_value());
    // The deadline lies the limit after the request started, give or take the run itself.
    EXPECT_GE(*calls.back().deadline - before, c.want) << c.header.value_or("(absent)");
    EXPECT_LT(*calls.back().deadline - before, c.want + 60s) << c.header.value_or("(absent)");
  }
  // Falling back is silent: none of these cases logs a warning.
  EXPECT_THAT(log_->Messages("WARN"), IsEmpty());
}

// A negative limit is passed on as it is: the launcher is never called, and the reply carries the
// message table's wording for code 1460.
TEST_F(PatchInstallTest, NegativeTimeLimitIsTakenAsItIs) {
  const Reply reply = Handle(Request(Input(File("kb.cab"), Metadata("DISM")),
                                     {{std::string(protocol::kHeaderExecutionTimeout), "-5"}}));
  EXPECT_EQ(reply.json["status"], "Failed");
  EXPECT_EQ(reply.json["stderr"], "Exit code: 1460, Message: Timeout.");
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
}

// The production dependencies come from the System made at start-up: DISM
// is started through its launcher and its exit codes worded by its table.
TEST_F(PatchInstallTest, DependenciesOnASystemUseItsLauncherAndMessageTable) {
  // Built through NewPatchInstallRoute from a RouteContext rather than through the fixture's Make,
  // and with its own wording for code 1460.
  fakes::FakeSystem fake;
  fake.launcher = launcher_;
  fake.messages[1460] = "Out of time.";
  const protocol::HandleRoute install = NewPatchInstallRoute({cfg_, log_, fake.System()});

  const protocol::RouteResult late = install(Request(Input(File("late.cab"), Metadata("DISM")),
                                                     {{std::string(protocol::kHeaderExecutionTimeout), "-5"}}));
  ASSERT_TRUE(late.reply() != nullptr);
  const nlohmann::json late_json =
      nlohmann::json::parse(protocol::ReadAll(*late.reply()->Body).value(), nullptr, false);
  EXPECT_EQ(late_json["stderr"], "Exit code: 1460, Message: Out of time.");
  EXPECT_THAT(launcher_->Calls(), IsEmpty());

  // The same route then serves an ordinary request, which is launched once with the resolved DISM
  // path.
  const protocol::RouteResult done = install(Request(Input(File("kb.cab"), Metadata("DISM"))));
  ASSERT_TRUE(done.reply() != nullptr);
  ASSERT_EQ(launcher_->Calls().size(), 1u);
  EXPECT_EQ(launcher_->Calls()[0].program, kDismPath);
}

TEST_F(PatchInstallTest, UpdateAgentOutcomes) {
  struct Case {
    std::string name;
    interfaces::InstallOutcome answer;
    std::string status, stderr_text, download_error;
  };
  // Download errors land in downloadError and install errors in stderr; either way the status is
  // Failed.
  const std::string dl = "OS_PATCHING_DOWNLOAD_ERROR: failed to get update from collection: failed to find missing "
                         "update with id: dde3aa61-4163-4669-8c34-52832ef936ae. Error: got 0 count patches as search result";
  const std::string in = "OS_PATCHING_INSTALL_ERROR: error executing install: Install Failed with HResult: 2149842979";
  const std::vector<Case> cases = {
      {"Success", {"", "", {}}, "Success", "", ""},
      {"NotFound", {"", "", base::NewError(dl)}, "Failed", "", dl},
      {"InstallFailure", {"", "", base::NewError(in)}, "Failed", in, ""},
      {"Panic", {"", "trace", base::NewError("recovered from panic")}, "Failed", "recovered from panic", ""},
  };
  // In the Panic row the agent's own stderr "trace" is replaced by the error text, as it is for
  // every outcome that carries an error.
  for (const Case& c : cases) {
    agent_->install_outcome = c.answer;
    // The id is given braced and in upper case, and the file path is empty, which the WUA route
    // never checks.
    const Reply reply = Handle(Request(Input("", Metadata("WUAPI", "{DDE3AA61-4163-4669-8C34-52832EF936AE}"))));
    EXPECT_EQ(reply.json["status"], c.status) << c.name;
    EXPECT_EQ(reply.json["stderr"], c.stderr_text) << c.name;
    EXPECT_EQ(reply.json["downloadError"], c.download_error) << c.name;
    EXPECT_EQ(reply.json["stdout"], "") << c.name;
  }
  // The id goes to the agent in its canonical lower-case form.
  EXPECT_EQ(agent_->Installs().front(), "req-42 dde3aa61-4163-4669-8c34-52832ef936ae");
  EXPECT_THAT(log_->Messages("ERROR"),
              Contains("PATCH_INSTALL_ERROR wua installation for windows patch with id dde3aa61-4163-4669-8c34-52832ef936ae "
                       "has been failed: " + in));
  EXPECT_THAT(log_->Messages("INFO"),
              Contains("wua installation for windows patch with id dde3aa61-4163-4669-8c34-52832ef936ae has finished "
                       "successfully"));
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
}

TEST_F(PatchInstallTest, MissingUpdateIdIsTheZeroId) {
  // Metadata with only an installer type: the missing update id decodes to the zero id, which is
  // still sent to the agent.
  Handle(Request(Input("", "{\"installer_type\":\"WUAPI\"}")));
  ASSERT_EQ(agent_->Installs().size(), 1u);
  EXPECT_EQ(agent_->Installs()[0], "req-42 00000000-0000-0000-0000-000000000000");
}

// An exception from the agent ends the request with neither an error nor a reply, and with one
// ERROR line that carries kInstallationPanic, the exception's message and the route's panic label.
TEST_F(PatchInstallTest, UnexpectedFailureIsCaughtAndLogged) {
  agent_->on_install = [] { throw std::runtime_error("agent exploded"); };
  protocol::RouteResult result = Make()(Request(Input("", Metadata("WUAPI"))));
  EXPECT_FALSE(result.error());
  EXPECT_FALSE(result.reply() != nullptr);
  const auto errors = log_->Messages("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], StartsWith("OS_PATCHING_INSTALLATION_PANIC Panic occurred, Recovered: agent exploded, Stack trace: "));
  EXPECT_THAT(errors[0], HasSubstr("handler.PatchInstall.Handle"));
}

}  // namespace
}  // namespace handler
