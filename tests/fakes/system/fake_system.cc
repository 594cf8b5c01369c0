/*
 * Builds an os::System from a FakeSystem's parts. The pointers are shared and the automation is
 * asked of the world at each call. The maps and the time are copied into lambdas, so later changes
 * to them do not reach a System already built.
 */
#include "tests/fakes/system/fake_system.h"

#include <optional>

namespace fakes {

base::Time FakeNow() { return base::Time::FromUnix(1709618828, 500000000); }

os::System FakeSystem::System() const {
  os::System system;
  system.registry = registry;
  system.launcher = launcher;
  system.automation = world->NewAutomation();
  system.message_lookup = [messages = messages](uint32_t code) -> std::optional<std::string> {
    auto it = messages.find(code);
    if (it == messages.end()) return std::nullopt;
    return it->second;
  };
  system.env = [env = env](const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  system.file_system = file_system;
  system.clock = [now = now] { return now; };
  system.update_agent = update_agent;
  system.reboot_disabler = reboot_disabler;
  return system;
}

}  // namespace fakes
