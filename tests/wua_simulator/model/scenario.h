#pragma once
// The scenario that drives a simulated update agent: the machine's updates
// (installed and missing), its update history, the outcomes of download and
// install, extra members and injected faults. Read from JSON; the format is
// described in tests/wua_simulator/README.md.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/base/error.h"
#include "tests/wua_simulator/model/fault.h"
#include "tests/wua_simulator/model/value.h"

namespace wua_sim {

struct CategorySpec {
  std::string id;
  std::string name;
  std::string type;
};

struct ResultSpec {
  uint32_t hresult = 0;
  int32_t result_code = 2;  // orcSucceeded
  bool reboot_required = false;
};

struct UpdateSpec {
  std::string id;
  int32_t revision = 1;
  std::string title;
  std::string description;
  bool installed = false;
  std::vector<std::string> kb_article_ids;
  std::vector<std::string> security_bulletin_ids;
  std::string msrc_severity;
  std::vector<CategorySpec> categories;
  double last_deployment_change = 0;  // automation date
  int32_t reboot_behavior = 0;
  bool browse_only = false;
  bool eula_accepted = true;
  bool reboot_required = false;
  bool is_hidden = false;
  std::string type = "Software";
  std::optional<ResultSpec> download;
  std::optional<ResultSpec> install;
  std::map<std::string, Value> properties;
  std::vector<Fault> faults;
};

struct HistorySpec {
  std::string update_id;
  int32_t revision = 1;
  std::string title;
  std::string description;
  double date = 0;  // automation date
  int32_t result_code = 2;
  int32_t operation = 1;  // uoInstallation
  uint32_t hresult = 0;
  std::string client_application_id;
  std::string service_id;
  std::map<std::string, Value> properties;
  std::vector<Fault> faults;
};

struct Scenario {
  std::string name;
  std::vector<UpdateSpec> updates;
  std::vector<HistorySpec> history;
  ResultSpec download;
  ResultSpec install;
  // Services the agent knows before any AddService2, by service id.
  std::vector<std::string> registered_services;
  // Extra or replaced read-only members, by class name.
  std::map<std::string, std::map<std::string, Value>> properties;
  std::vector<Fault> faults;

  static base::Result<Scenario> FromJson(const nlohmann::json& j);
  static base::Result<Scenario> FromText(const std::string& text);
  static base::Result<Scenario> FromFile(const std::string& path);
};

}  // namespace wua_sim
