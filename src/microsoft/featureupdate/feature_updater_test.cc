/*
 * Tests FeatureUpdaterImpl against fakes: a scripted command executor, a fake update agent, a
 * recording log and a file system that can refuse chosen calls. Everything runs inside a temporary
 * working folder holding a sub-folder "C:", so the drive-relative paths the updater builds name
 * real files. The Install tests pin down several things: the order of PowerShell calls around the
 * agent, the disk-space threshold and drive validation, and which failures end the install or only
 * warn. The Finalize tests check that the state file and the update box are read and started
 * through the handles that were checked. Table tests cover DecodeUTF16, FindWimSourcePath,
 * WindowsDir and ReadWindowsUpdateBoxPath.
 */
#include "src/microsoft/featureupdate/feature_updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/fakes/agent/fake_agent.h"
#include "tests/fakes/files/failing_file_system.h"
#include "tests/fakes/logger/recording_log.h"

namespace featureupdate {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Answers PowerShell and the update box from a script and records every call.
class FakeExecutor final : public CmdExecutor {
 public:
  // Joins the program and its arguments with " | " into one recorded line, then answers by shape.
  // A -command whose next argument starts with "(Get-CimInstance" is the disk-space query and gets
  // free_space. Any other powershell call (Stop-Process, Wait-Process) gets stop_wait_error.
  // Anything else counts as the update box: on_box runs first, then box is returned.
  base::Result<std::string> Output(const std::string& program, const std::vector<std::string>& args) override {
    std::string line = program;
    for (const auto& a : args) line += " | " + a;
    calls.push_back(line);
    const auto command = std::find(args.begin(), args.end(), "-command");
    // rfind with position 0 is a prefix test; the bounds check keeps command + 1 from reading past
    // the arguments.
    if (command != args.end() && command + 1 != args.end() && command[1].rfind("(Get-CimInstance", 0) == 0) {
      return free_space;
    }
    // By default every stop or wait fails as when no such process runs, and
    // InstallRunsTheStepsInOrder still succeeds with that, so Install goes on past these failures.
    if (program == "powershell") return stop_wait_error;
    if (on_box) on_box();
    return box;
  }
  // Start succeeds and records nothing, so only Output calls appear in calls.
  base::Error Start(const std::string&, const std::vector<std::string>&) override { return {}; }

  // Exactly kMinFreeSpace, 8 << 32 = 34359738368, the smallest answer the disk check accepts (one
  // less is refused in DiskSpaceDecidesBeforeAnyProcessIsTouched).
  base::Result<std::string> free_space = std::string("34359738368");
  base::Error stop_wait_error = base::NewError("exit status 1");  // nothing to stop
  base::Result<std::string> box = std::string();
  std::function<void()> on_box;  // while the update box "runs"
  std::vector<std::string> calls;
};

// Parsed into metadata_.UpdateID; the agent record and the log messages show it in lower case.
constexpr char kUpdateId[] = "0A1B2C3D-0000-4000-8000-00000000ABCD";
// The exact recorded disk-space call for drive C:, joined as FakeExecutor joins it.
const char* const kQuery = "powershell | -NoProfile | -NonInteractive | -command | (Get-CimInstance CIM_LogicalDisk -Filter \"DeviceId='C:'\").FreeSpace";
// The four stop-and-wait calls Install makes after the disk check and before the update agent, in
// this order.
const std::vector<std::string> kCleanUp = {
    "powershell | -NoProfile | -NonInteractive | -command | Stop-Process | -Name | SetupHost | -Force",
    "powershell | -NoProfile | -NonInteractive | -command | Wait-Process | -Name | SetupHost",
    "powershell | -NoProfile | -NonInteractive | -command | Stop-Process | -Name | WindowsUpdateBox | -Force",
    "powershell | -NoProfile | -NonInteractive | -command | Wait-Process | -Name | WindowsUpdateBox",
};

// Runs in a temporary working folder holding a folder "C:", so that the
// drive-relative paths name real files on this system.
class FeatureUpdaterTest : public ::testing::Test {
 protected:
  // The folder name carries the process id so concurrent test processes get separate folders, and
  // remove_all first clears a leftover from an earlier run with the same id.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("featureupdate_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    // Relative to the working folder this is "C:/Download", the software_distribution_folder that
    // Updater passes.
    fs::create_directories(dir_ / "C:" / "Download");
    fs::current_path(dir_);
    metadata_.UpdateID = uuid::Parse(kUpdateId).value();
  }
  // The working folder is restored before dir_ is removed, so later tests do not run inside a
  // deleted folder.
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // Builds a fresh updater over whatever exec_ and files_ point at right now, so a test can swap
  // them between calls. `drive` is the SystemDrive the environment reports, with nullopt meaning
  // unset. The one-millisecond pause keeps the tests fast, and "/state.xml" after drive "C:" names
  // the file WriteState writes.
  FeatureUpdaterImpl Updater(std::optional<std::string> drive = "C:") {
    return FeatureUpdaterImpl({.logger = log_,
                               .update_agent = agent_,
                               .cmd = exec_,
                               .files = files_,
                               .wait_timeout = std::chrono::milliseconds(1),
                               .software_distribution_folder = "C:/Download",
                               .windlp_state_xml_filepath = "/state.xml",
                               .env = [drive](const std::string& name) {
                                 // Only SystemDrive is answered; every other name reads as unset.
                                 // The lambda captures drive by value, so it stays valid after
                                 // Updater returns.
                                 return name == "SystemDrive" ? drive : std::nullopt;
                               }});
  }
  // Writes the bytes unchanged in binary mode, so UTF-16 cases keep their zero bytes.
  void WriteState(const std::string& bytes) { std::ofstream(dir_ / "C:" / "state.xml", std::ios::binary) << bytes; }
  // The update box where the state file's folder names it; on this system the
  // Windows path is one file name in the working folder.
  void PlaceUpdateBox() { std::ofstream(dir_ / "C:\\$WINDOWS.~BT\\Sources\\WindowsUpdateBox.exe") << "x"; }

  fs::path old_cwd_, dir_;
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
  std::shared_ptr<fakes::FakeAgent> agent_ = std::make_shared<fakes::FakeAgent>();
  std::shared_ptr<FakeExecutor> exec_ = std::make_shared<FakeExecutor>();
  // failing_ keeps the concrete type for Fail, AfterTrustCheck and HeldTrustedFiles, while files_
  // is what Updater passes; a test may point files_ at another fake.
  std::shared_ptr<fakes::FailingFileSystem> failing_ = std::make_shared<fakes::FailingFileSystem>();
  std::shared_ptr<base::FileSystem> files_ = failing_;
  patching::OSPatchingMailboxMetadata metadata_;
};

// Its WimSourcePath folder, C:\$WINDOWS.~BT\Sources, is where PlaceUpdateBox puts the program.
const char kState[] =
    "<?xml version=\"1.0\"?>\n<WINDLP>\n<WimSourcePath>C:\\$WINDOWS.~BT\\Sources\\install.esd</WimSourcePath>\n</WINDLP>\n";

TEST_F(FeatureUpdaterTest, InstallRunsTheStepsInOrderAndEmptiesTheDownloadFolder) {
  const fs::path download = dir_ / "C:" / "Download";
  fs::create_directories(download / "sub" / "deeper");
  std::ofstream(download / "a.cab") << "x";
  std::ofstream(download / ".hidden") << "x";
  fs::create_directories(dir_ / "outside");
  std::ofstream(dir_ / "outside" / "keep.txt") << "x";
  // A directory link inside Download that points outside it; the clean-up must remove the link and
  // leave outside/keep.txt in place.
  fs::create_directory_symlink(dir_ / "outside", download / "link");
  WriteState(kState);
  PlaceUpdateBox();
  std::vector<std::string> calls_at_install;
  // Snapshots the executor's calls when the agent installs, proving the disk check and the
  // clean-up come before the agent.
  agent_->on_install = [&] { calls_at_install = exec_->calls; };

  const base::Error err = Updater().Install("tx", metadata_);
  ASSERT_FALSE(err) << err.Text();

  std::vector<std::string> before = {kQuery};
  before.insert(before.end(), kCleanUp.begin(), kCleanUp.end());
  EXPECT_EQ(calls_at_install, before);
  std::vector<std::string> all = before;
  // After the agent, Install makes one more call, a wait for SetupHost; no call starts the update
  // box.
  all.push_back("powershell | -NoProfile | -NonInteractive | -command | Wait-Process | -Name | SetupHost");
  EXPECT_EQ(exec_->calls, all);
  // The agent receives the transaction id and the update id in lower-case form.
  EXPECT_THAT(agent_->Installs(), ElementsAre("tx 0a1b2c3d-0000-4000-8000-00000000abcd"));
  EXPECT_TRUE(fs::is_empty(download));
  EXPECT_TRUE(fs::exists(dir_ / "outside" / "keep.txt")) << "a link is removed, not its target";
  EXPECT_THAT(log_->Messages("INFO"),
              ElementsAre("checked disk space for drive \"C:\"", "cleaned Software Distribution Download folder",
                          "wua installation has been executed for feature update: 0a1b2c3d-0000-4000-8000-00000000abcd",
                          "post installation process ended, update: 0a1b2c3d-0000-4000-8000-00000000abcd"));
}

// The cases sit on both sides of the threshold. 34359738367 is one below kMinFreeSpace and is
// refused, and -1 parses but is also below it. Text that does not parse, a value beyond int64, and
// a failed command each give their own message.
TEST_F(FeatureUpdaterTest, DiskSpaceDecidesBeforeAnyProcessIsTouched) {
  struct Case {
    base::Result<std::string> answer;
    std::string error;  // empty: the check passes
  } cases[] = {
      {std::string("34359738368"), ""},
      {std::string("34359738367"), "not enough free space on system drive"},
      {std::string("-1"), "not enough free space on system drive"},
      {std::string("abc"), "failed to parse disk space: strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {std::string("99999999999999999999"),
       "failed to parse disk space: strconv.ParseInt: parsing \"99999999999999999999\": value out of range"},
      {base::NewError("exit status 1"), "failed to get disk space: exit status 1"},
  };
  // Each case gets a fresh executor, so calls holds that case's calls alone, and Updater() picks
  // up the new exec_.
  for (const Case& c : cases) {
    exec_ = std::make_shared<FakeExecutor>();
    exec_->free_space = c.answer;
    const base::Error err = Updater().Install("tx", metadata_);
    // The passing case goes on to clean-up and the agent. Its final result is not pinned here,
    // only that it is not the disk refusal.
    if (c.error.empty()) {
      EXPECT_GT(exec_->calls.size(), 1u) << c.answer.value();
      EXPECT_NE(err.Text(), "not enough free space on system drive");
    } else {
      EXPECT_EQ(err.Text(), c.error);
      // A refused or failed check makes no call beyond the query, so no process is stopped.
      EXPECT_THAT(exec_->calls, ElementsAre(kQuery)) << c.answer.value();
    }
  }
  // agent_ is shared by all cases, so one install in total means only the passing case got past
  // the check.
  EXPECT_EQ(agent_->Installs().size(), 1u) << "only the passing case reached the update agent";
}

TEST_F(FeatureUpdaterTest, SystemDriveMustBeALetterAndAColon) {
  // An answer of 1 fails the disk check right after the query, so the single recorded call shows
  // which drive was asked.
  exec_->free_space = std::string("1");
  EXPECT_EQ(Updater(std::nullopt).Install("tx", metadata_).Text(), "not enough free space on system drive");
  EXPECT_THAT(exec_->calls, ElementsAre(kQuery)) << "unset means C:";
  // Each value fails before any command runs, in Install and Finalize alike, with the value quoted
  // through %q. The list includes one value carrying quotes and PowerShell text.
  for (const char* bad : {"", "C:\\", "C", "1:", "C:'\").FreeSpace; calc #"}) {
    exec_->calls.clear();
    EXPECT_EQ(Updater(std::string(bad)).Install("tx", metadata_).Text(),
              base::Sprintf("invalid system drive: %q", std::string(bad)));
    EXPECT_EQ(Updater(std::string(bad)).Finalize("tx", metadata_).Text(),
              base::Sprintf("invalid system drive: %q", std::string(bad)));
    EXPECT_TRUE(exec_->calls.empty()) << bad;
  }
  exec_->calls.clear();
  // A lower-case letter is accepted and passed on as given; the result is discarded because only
  // the query matters here.
  static_cast<void>(Updater(std::string("d:")).Install("tx", metadata_));
  EXPECT_THAT(exec_->calls[0], HasSubstr("DeviceId='d:'"));
}

TEST_F(FeatureUpdaterTest, AgentFailuresEndTheInstall) {
  const base::Error agent_err = base::NewError("search failed");
  // An error from the agent comes back as that same error (Is), not rewrapped.
  agent_->install_outcome = {"", "", agent_err};
  EXPECT_TRUE(Updater().Install("tx", metadata_).Is(agent_err));
  // An agent run without an error but with stderr text still fails, and the message carries that
  // stderr.
  agent_->install_outcome = {"out", "boom", {}};
  EXPECT_EQ(Updater().Install("tx", metadata_).Text(), "installation failed, stderr: boom");
  // Both runs share exec_. Each makes the query and the four clean-up calls, 2 × 5 = 10, and
  // neither adds the SetupHost wait.
  EXPECT_EQ(exec_->calls.size(), 10u) << "no wait for setup after a failed install";
}

TEST_F(FeatureUpdaterTest, MissingDownloadFolderWarnsAndGoesOn) {
  // Without the Download folder the clean-up only warns. The agent still installs, and the failure
  // comes later from the missing update box.
  fs::remove_all(dir_ / "C:" / "Download");
  WriteState(kState);
  const base::Error err = Updater().Install("tx", metadata_);
  const auto warn = log_->Messages("WARN");
  ASSERT_EQ(warn.size(), 1u);
  EXPECT_EQ(warn[0].rfind("failed to clean Software Distribution Download folder, error: ", 0), 0u);
  EXPECT_EQ(agent_->Installs().size(), 1u);
  // The update box is not there: the install fails after the agent ran.
  EXPECT_EQ(err.Text().rfind("installation failed: 'WindowsUpdateBox.exe' doesn't exist: ", 0), 0u) << err.Text();
}

// Refusals a temporary folder never gives: a download entry that cannot be
// removed ends the clean-up with a warning and the install goes on; an update
// box that cannot be looked at fails the install with that failure, not as a
// missing one.
TEST_F(FeatureUpdaterTest, FileSystemRefusalsAroundTheAgent) {
  std::ofstream(dir_ / "C:" / "Download" / "a.cab") << "x";
  WriteState(kState);
  PlaceUpdateBox();
  auto files = std::make_shared<fakes::FailingFileSystem>();
  // Two refusals are set up: RemoveAll on the download entry and Stat on the box path. Install
  // logs the first as a warning and returns the second unchanged.
  files->Fail("RemoveAll", "C:/Download/a.cab", base::NewError("remove C:/Download/a.cab: Access is denied."));
  const std::string box = "C:\\$WINDOWS.~BT\\Sources\\WindowsUpdateBox.exe";
  files->Fail("Stat", box, base::NewError("stat " + box + ": Access is denied."));
  // Swapped before Updater() so this updater uses the refusing file system.
  files_ = files;

  const base::Error err = Updater().Install("tx", metadata_);
  EXPECT_EQ(err.Text(), "stat " + box + ": Access is denied.");
  EXPECT_THAT(log_->Messages("WARN"), ElementsAre("failed to clean Software Distribution Download folder, error: "
                                                  "remove C:/Download/a.cab: Access is denied."));
  EXPECT_EQ(agent_->Installs().size(), 1u);
  // The refused entry is left on disk.
  EXPECT_TRUE(fs::exists(dir_ / "C:" / "Download" / "a.cab"));
}

TEST_F(FeatureUpdaterTest, StateFileProblemsFailAfterTheAgent) {
  // No state file exists yet, so the error starts with opening C:/state.xml, the drive followed by
  // "/state.xml".
  EXPECT_EQ(Updater().Install("tx", metadata_).Text().rfind("open C:/state.xml", 0), 0u);
  // An empty WimSourcePath counts as none found.
  WriteState("<WimSourcePath></WimSourcePath>\n");
  EXPECT_EQ(Updater().Install("tx", metadata_).Text(), "failed to find WimSourcePath in XML file");
  // Both failures come after the agent ran, once per Install.
  EXPECT_EQ(agent_->Installs().size(), 2u);
}

TEST_F(FeatureUpdaterTest, FinalizeRunsTheUpdateBoxFromTheStateFile) {
  WriteState(kState);
  PlaceUpdateBox();
  const std::string box = "C:\\$WINDOWS.~BT\\Sources\\WindowsUpdateBox.exe";
  std::set<std::string> held_while_running;
  // on_box fires while the box "runs" and captures which checked files are still held at that
  // moment.
  exec_->on_box = [&] { held_while_running = failing_->HeldTrustedFiles(); };
  ASSERT_FALSE(Updater().Finalize("tx", metadata_));
  // The checked path, resolved; on this system the Windows path is one file
  // name in the working folder.
  EXPECT_THAT(exec_->calls, ElementsAre((dir_ / box).string() + " | /Update | /Finalize | /Quiet"));
  EXPECT_THAT(held_while_running, ElementsAre(box)) << "the program is held while it runs, the state file no more";
  // Nothing stays held once Finalize returns.
  EXPECT_TRUE(failing_->HeldTrustedFiles().empty());
  EXPECT_THAT(log_->Messages("INFO"),
              ElementsAre("WindowsUpdateBox.exe process has executed for feature update: "
                          "0a1b2c3d-0000-4000-8000-00000000abcd"));
  const base::Error start_err = base::NewError("exec: not found");
  exec_->box = start_err;
  // A failure to start the box comes back as that same error.
  EXPECT_TRUE(Updater().Finalize("tx", metadata_).Is(start_err));
  // Finalize never calls the update agent.
  EXPECT_TRUE(agent_->Installs().empty());
}

// A user who can change the names between the check and the use gains
// nothing: the state file is read through the handle that was checked, and
// the program started is the one the check resolved and holds.
TEST_F(FeatureUpdaterTest, FinalizeReadsAndStartsWhatWasChecked) {
  WriteState(kState);
  const std::string box = "C:\\$WINDOWS.~BT\\Sources\\WindowsUpdateBox.exe";
  std::ofstream(dir_ / "checked-box.exe") << "x";
  std::ofstream(dir_ / "users-box.exe") << "x";
  // At check time, the box path is a link to checked-box.exe.
  fs::create_symlink(dir_ / "checked-box.exe", dir_ / box);
  std::ofstream(dir_ / "planted.xml") << "<WimSourcePath>C:\\Users\\Public\\install.esd</WimSourcePath>\n";
  // Once the state file passes its check, a different file whose WimSourcePath names another
  // folder is renamed over it. Reading by name would then change the box path.
  failing_->AfterTrustCheck("C:/state.xml", [&] { fs::rename(dir_ / "planted.xml", dir_ / "C:" / "state.xml"); });
  // Once the box passes its check, the link is pointed at users-box.exe.
  failing_->AfterTrustCheck(box, [&] {
    fs::remove(dir_ / box);
    fs::create_symlink(dir_ / "users-box.exe", dir_ / box);
  });

  ASSERT_FALSE(Updater().Finalize("tx", metadata_));
  // The started program is checked-box.exe, the target resolved at check time.
  EXPECT_THAT(exec_->calls, ElementsAre((dir_ / "checked-box.exe").string() + " | /Update | /Finalize | /Quiet"));
}

// The program runs with the plugin's rights: a state file or a program that
// an ordinary user could have put there starts nothing.
TEST_F(FeatureUpdaterTest, FinalizeStartsNothingFromAnUnprotectedPlace) {
  WriteState(kState);
  struct Case {
    const char* refused;
    const char* error;
  } cases[] = {
      {"C:/state.xml", "refusing the setup state file: C:/state.xml lets S-1-5-11 change it"},
      {"C:\\$WINDOWS.~BT\\Sources\\WindowsUpdateBox.exe",
       "refusing to run C:\\$WINDOWS.~BT\\Sources\\WindowsUpdateBox.exe: "
       "C:\\$WINDOWS.~BT\\Sources\\WindowsUpdateBox.exe lets S-1-5-11 change it"},
  };
  for (const Case& c : cases) {
    failing_ = std::make_shared<fakes::FailingFileSystem>();
    files_ = failing_;
    // Each case uses a fresh file system that refuses OpenTrustedFile for one path. The refusal
    // reaches the caller prefixed with which file was refused.
    failing_->Fail("OpenTrustedFile", c.refused, base::NewError(std::string(c.refused) + " lets S-1-5-11 change it"));
    EXPECT_EQ(Updater().Finalize("tx", metadata_).Text(), c.error);
  }
  // exec_ is shared by both cases and still holds no call, and nothing was logged as executed.
  EXPECT_TRUE(exec_->calls.empty());
  EXPECT_TRUE(log_->Messages("INFO").empty());
}

// Builds little-endian UTF-16 from ASCII by giving each character a zero high byte, with the bytes
// FF FE first when bom is set.
std::string Utf16(const std::string& ascii, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : "";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(DecodeUTF16Test, UnitsOneByOne) {
  // The byte-order mark is decoded like any other unit, so its UTF-8 form leads the output.
  EXPECT_EQ(DecodeUTF16(Utf16("ab", true)), "\xEF\xBB\xBF" "ab");
  EXPECT_EQ(DecodeUTF16(std::string("\xE9\x00\xAC\x20", 4)), "\xC3\xA9\xE2\x82\xAC");     // é €
  EXPECT_EQ(DecodeUTF16(std::string("\x3D\xD8\x00\xDE", 4)), "\xEF\xBF\xBD\xEF\xBF\xBD");  // a pair: two U+FFFD
  // Three bytes: 'a' with a zero byte forms one unit, and the lone 'b' left over is dropped.
  EXPECT_EQ(DecodeUTF16(std::string("a\0b", 3)), "a");
  EXPECT_EQ(DecodeUTF16(""), "");
}

TEST(FindWimSourcePathTest, ShortestNonEmptyOnOneLine) {
  struct Case {
    const char* text;
    const char* want;  // null: no match
  } cases[] = {
      {"<WimSourcePath>C:\\a\\b.esd</WimSourcePath>", "C:\\a\\b.esd"},
      {"x<WimSourcePath>a</WimSourcePath><WimSourcePath>b</WimSourcePath>", "a"},
      {"<WimSourcePath></WimSourcePath>", nullptr},
      {"<WimSourcePath></WimSourcePath></WimSourcePath>", "</WimSourcePath>"},
      {"<WimSourcePath>a\nb</WimSourcePath>", nullptr},
      {"<WimSourcePath>a\n<WimSourcePath>b</WimSourcePath>", "b"},
      {"<WimSourcePath>a\r</WimSourcePath>", "a\r"},
      {"<WimSourcePath>open only", nullptr},
  };
  // Matching is leftmost and shortest. The second case stops at the first closing tag. The fourth
  // needs at least one character, so it takes the first closing tag as the text. A line break ends
  // an attempt, while a later opening tag can still match, and a carriage return is kept.
  for (const Case& c : cases) {
    std::string got;
    const bool found = FindWimSourcePath(c.text, &got);
    EXPECT_EQ(found, c.want != nullptr) << c.text;
    if (c.want) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

TEST(WindowsDirTest, FolderPartCleaned) {
  // Forward slashes become backslashes and doubled separators and "." parts drop out. A file at
  // the volume root keeps the trailing backslash, and a bare file name gives ".".
  EXPECT_EQ(WindowsDir("C:\\$WINDOWS.~BT\\Sources\\install.esd"), "C:\\$WINDOWS.~BT\\Sources");
  EXPECT_EQ(WindowsDir("C:/x//y/./z.esd"), "C:\\x\\y");
  EXPECT_EQ(WindowsDir("C:\\install.esd"), "C:\\");
  EXPECT_EQ(WindowsDir("install.esd"), ".");
}

// Plain text and UTF-16 with or without a mark yield the same folder. A relative name, a network
// path and the drive-relative "C:install.esd" are refused, each quoted with its backslashes
// doubled.
TEST_F(FeatureUpdaterTest, StateFileEncodingsAndRefusedPaths) {
  const std::string line = "<WimSourcePath>C:\\$WINDOWS.~BT\\Sources\\install.esd</WimSourcePath>";
  struct Case {
    std::string bytes;
    std::string want;  // folder, or the error text
  } cases[] = {
      {line, "C:\\$WINDOWS.~BT\\Sources"},
      {Utf16(line, true), "C:\\$WINDOWS.~BT\\Sources"},
      {Utf16(line, false), "C:\\$WINDOWS.~BT\\Sources"},
      {"<WimSourcePath>install.esd</WimSourcePath>", "WimSourcePath is not an absolute local path: \"install.esd\""},
      {"<WimSourcePath>\\\\host\\share\\install.esd</WimSourcePath>",
       "WimSourcePath is not an absolute local path: \"\\\\\\\\host\\\\share\\\\install.esd\""},
      {"<WimSourcePath>C:install.esd</WimSourcePath>",
       "WimSourcePath is not an absolute local path: \"C:install.esd\""},
      {"<Other>C:\\x</Other>", "failed to find WimSourcePath in XML file"},
  };
  for (const Case& c : cases) {
    WriteState(c.bytes);
    // Called directly with drive "C:" and "/state.xml", so it reads the file WriteState just
    // wrote, through the fixture's file system.
    const base::Result<std::string> folder = ReadWindowsUpdateBoxPath(*files_, "C:", "/state.xml");
    EXPECT_EQ(folder.ok() ? *folder : folder.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace featureupdate
