#pragma once
// One os::System for tests, made of the substitutes of tests/fakes: the
// in-memory registry, the scripted launcher, COM over a FakeWorld, an
// environment and a message table from maps, a clock that tells a fixed
// time, and the local file system (tests work in real temporary folders);
// the update agent and the reboot disabler are what the test sets.
//
//   fakes::FakeSystem fake;
//   fake.env["SystemDrive"] = "D:";
//   os::System system = fake.System();

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/base/file_system_seam.h"
#include "common/base/time.h"
#include "src/os/system.h"
#include "tests/fakes/ole/fake_world.h"
#include "tests/fakes/process/fake_launcher.h"
#include "tests/fakes/registry/fake_registry.h"

namespace fakes {

// What the fake clock tells unless a test sets another time:
// 2024-03-05T06:07:08.5Z.
base::Time FakeNow();

struct FakeSystem {
  // An os::System over these parts: the registry, launcher, world and file
  // system are shared with it; the environment, the messages and the time
  // are taken as they are at this call.
  os::System System() const;

  std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  std::shared_ptr<fakes::ole::FakeWorld> world = fakes::ole::FakeWorld::Create();
  std::shared_ptr<base::FileSystem> file_system = base::LocalFileSystem();
  // Variables that are set; any other is not.
  std::map<std::string, std::string> env;
  // The system's text per error code; a code not here has none.
  std::map<uint32_t, std::string> messages;
  base::Time now = FakeNow();
  // Given to the System as they are; none unless a test sets them.
  std::shared_ptr<wua::WindowsUpdateAgent> update_agent;
  std::shared_ptr<interfaces::RebootDisabler> reboot_disabler;
};

}  // namespace fakes
