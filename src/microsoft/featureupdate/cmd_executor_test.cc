/*
 * Tests ExecImpl on a fake launcher that maps program names to paths and gives queued answers to
 * runs. The tests check the resolved path, the exact argument list, the absent deadline, the
 * errors for a non-zero exit and for an unknown program, and that launcher errors pass up
 * unchanged.
 */
#include "src/microsoft/featureupdate/cmd_executor.h"

#include <gtest/gtest.h>

#include "tests/fakes/process/fake_launcher.h"

namespace featureupdate {
namespace {

TEST(ExecImplTest, FindsTheProgramAndFailsOnNonZeroExitOrMissingProgram) {
  auto launcher = std::make_shared<fakes::FakeLauncher>();
  launcher->AddProgram("powershell", "C:\\ps\\powershell.exe");
  // Two answers for the same path: as the test relies on, the first call gets "  42 \r\n" with
  // exit 0 and the second gets "partial" with exit 3.
  launcher->AnswerRun("C:\\ps\\powershell.exe", base::ProcessOutcome{"  42 \r\n", "", 0, false});
  launcher->AnswerRun("C:\\ps\\powershell.exe", base::ProcessOutcome{"partial", "", 3, false});
  ExecImpl exec(launcher);

  auto out_result = PowershellCall(exec, "Get-Thing", {"-Name", "a b"});
  ASSERT_TRUE(out_result.ok()) << out_result.error().Text();
  auto out = std::move(out_result).value();
  EXPECT_EQ(out, "42");
  ASSERT_EQ(launcher->Calls().size(), 1u);
  EXPECT_EQ(launcher->Calls()[0].program, "C:\\ps\\powershell.exe");
  EXPECT_EQ(launcher->Calls()[0].args, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-command", "Get-Thing", "-Name", "a b"}));
  // Output passes no deadline to the launcher.
  EXPECT_FALSE(launcher->Calls()[0].deadline.has_value());

  // The second answer's "partial" output is dropped; only the exit status text remains.
  EXPECT_EQ(PowershellCall(exec, "Stop-Process").error().Text(), "exit status 3");

  // "nothere" has no folder, so it goes to FindSystemProgram, which fails for a name never added.
  // Nothing is launched, so the call count stays at two.
  EXPECT_EQ(exec.Output("nothere", {}).error().Text(), "exec: \"nothere\": executable file not found in %PATH%");
  EXPECT_EQ(launcher->Calls().size(), 2u);
}

TEST(ExecImplTest, StartFailureIsReturnedUnchanged) {
  auto launcher = std::make_shared<fakes::FakeLauncher>();
  // A name with a folder is returned unchanged by Resolve.
  launcher->AddProgram("C:\\box\\WindowsUpdateBox.exe", "C:\\box\\WindowsUpdateBox.exe");
  const base::Error refused = base::NewError("fork/exec: access denied");
  launcher->AnswerRun("C:\\box\\WindowsUpdateBox.exe", refused);
  ExecImpl exec(launcher);
  // Is(refused) checks that ASSIGN_OR_RETURN passes the launcher's error up as it came.
  EXPECT_TRUE(exec.Output("C:\\box\\WindowsUpdateBox.exe", {"/Update"}).error().Is(refused));
}

}  // namespace
}  // namespace featureupdate
