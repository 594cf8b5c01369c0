// The assessment logic against the fake automation model: the update-agent
// service (history, installed and missing searches, mapping), the
// pending-reboot marks and the reply encoding, for N installed updates, N/10
// missing ones and N history entries. Reports the time per assessment, the
// reply's size and the peak heap above what the scenario's model held before
// the run. The model's journal keeps no events here; the model's own objects
// made during the run (one per update, collection, category...) still count.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "common/base/format.h"
#include "common/base/time.h"
#include "src/handler/assessment.h"
#include "src/microsoft/rebootpending/rebootpending.h"
#include "src/microsoft/wua/service.h"
#include "tests/fakes/ole/fake_world.h"
#include "tests/fakes/registry/fake_registry.h"
#include "tests/wua_simulator/model/scenario.h"

namespace {

// Bytes currently live through the replaced operator new and delete, and the highest total reached
// since the last reset; each benchmark resets g_peak to g_current before an iteration, so peak
// minus that base is the growth during the iteration.
std::atomic<int64_t> g_current{0};
std::atomic<int64_t> g_peak{0};

// Adds delta to the live count and raises the peak to the new total when higher; the
// compare-exchange loop retries while another thread moved the peak and stops once the stored peak
// is at least now, so this never lowers the peak.
void Track(int64_t delta) {
  const int64_t now = g_current.fetch_add(delta) + delta;
  int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

// Counts malloc's usable size rather than the requested size, so new and delete add and subtract
// the same amount for a block; a zero-byte request still gets its own one-byte block.
void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Track(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  Track(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
// The sized delete ignores the size and goes through the unsized one, whose usable-size lookup
// keeps the count balanced.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// Builds a GUID-shaped text from n and salt; the same arguments always give the same text, which
// lets history entries and the registry mark name updates made in MakeScenario.
std::string Id(uint32_t n, uint32_t salt) { return base::Sprintf("%08x-%04x-4000-8000-%012x", n, salt, n * 7 + salt); }

// The first `installed` updates are installed and the next `missing` ones are not, all under the
// one registered service.
wua_sim::Scenario MakeScenario(int installed, int missing, int history) {
  wua_sim::Scenario s;
  s.registered_services = {"7971f918-a847-4430-9279-4a52d1efe18d"};
  for (int i = 0; i < installed + missing; ++i) {
    wua_sim::UpdateSpec u;
    u.id = Id(static_cast<uint32_t>(i), 1);
    u.installed = i < installed;
    u.title = base::Sprintf("2024-05 Cumulative Update for Windows 10 Version 22H2 for x64-based Systems (KB%d)", 5030000 + i);
    u.kb_article_ids = {std::to_string(5030000 + i)};
    u.security_bulletin_ids = {"MS24-" + std::to_string(i % 100)};
    // Updates with i divisible by 3 get an empty severity; the same i % 3 spreads reboot behaviour
    // over 0, 1 and 2.
    u.msrc_severity = i % 3 ? "Important" : "";
    u.categories = {{"a3c2375d-0c8a-42f9-bce0-28333e198407", "Windows 10", "Product"},
                    {"0fa1201d-4330-4fa8-8ae9-b877473b6441", "Security Updates", "UpdateClassification"}};
    u.last_deployment_change = 45000.5 + i % 300;
    u.reboot_behavior = i % 3;
    s.updates.push_back(std::move(u));
  }
  for (int i = 0; i < history; ++i) {
    wua_sim::HistorySpec h;
    // History names installed update ids in turn, e.g. with 5000 installed, entry 5003 names
    // update 3; the guard avoids a modulo by zero when nothing is installed.
    h.update_id = Id(static_cast<uint32_t>(i % (installed > 0 ? installed : 1)), 1);
    h.title = "History entry " + std::to_string(i);
    h.date = 45000.25 + i;
    // Every tenth entry gets result code 4 and the rest 2; every seventh has the other client
    // application.
    h.result_code = i % 10 == 0 ? 4 : 2;
    h.client_application_id = i % 7 == 0 ? "Windows Defender" : "UpdateOrchestrator";
    s.history.push_back(std::move(h));
  }
  return s;
}

class NoDisabler final : public interfaces::RebootDisabler {
 public:
  void Disable(const std::string&) override {}
};

void BM_Assessment(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto world = fakes::ole::FakeWorld::FromScenario(MakeScenario(n, n / 10, n));
  // The journal keeps no events, so its growth stays out of the measured peak.
  world->context()->journal().KeepEvents(false);
  config::OsPatchingPluginConfig cfg;
  cfg.AgentPath.Assessment = "/os_patching_assessment_result";
  auto registry = std::make_shared<fakes::FakeRegistry>();
  // Marks update 3 as needing a reboot; it is installed for both benchmark sizes.
  registry->SetValue(rebootpending::kRebootRequiredKey, Id(3, 1), uint32_t{1});
  os::System system;
  system.registry = registry;
  system.clock = base::Time::Now;
  system.update_agent =
      wua::NewService(logger::Get(), std::shared_ptr<olewrapper::Automation>(world->NewAutomation()));
  system.reboot_disabler = std::make_shared<NoDisabler>();
  // Built once outside the timed loop, so each iteration measures HandleAssessment and reading its
  // reply.
  auto assessment = std::make_shared<handler::Assessment>(nullptr, cfg, logger::Get(), system);
  size_t reply_bytes = 0;
  int64_t peak_above = 0;
  for (auto _ : state) {
    const int64_t base = g_current.load();
    g_peak.store(base);
    auto result = assessment->HandleAssessment("bench");
    // The reply's size is the length of its whole body read back.
    reply_bytes = protocol::ReadAll(*result.reply()->Body).value().size();
    // Keeps the largest growth over all iterations, not the last one.
    peak_above = std::max(peak_above, g_peak.load() - base);
    benchmark::DoNotOptimize(result);
  }
  state.counters["reply_MB"] = static_cast<double>(reply_bytes) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak_above) / 1e6;
  // Peak heap growth per reply byte, relating the memory cost to the output size.
  state.counters["peak_per_reply"] = static_cast<double>(peak_above) / static_cast<double>(reply_bytes);
}
// Three fixed iterations each for 5000 and 10000 installed updates, which means 500 and 1000
// missing updates and as many history entries as installed ones.
BENCHMARK(BM_Assessment)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the model alone costs for the same scenario: the installed search's
// collection and each update read once, without any mapping, for telling the
// plugin's share of the peak above apart from the model's.
void BM_ModelOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto world = fakes::ole::FakeWorld::FromScenario(MakeScenario(n, n / 10, n));
  world->context()->journal().KeepEvents(false);
  // One automation object serves every iteration; each iteration initialises and uninitialises it.
  auto com = world->NewAutomation();
  int64_t peak_above = 0;
  for (auto _ : state) {
    const int64_t base = g_current.load();
    g_peak.store(base);
    static_cast<void>(com->Initialize());
    {
      // These objects live in the inner block so they are gone before Uninitialize and before the
      // peak is read.
      const olewrapper::Object session = com->Create("Microsoft.Update.Session").value();
      const olewrapper::Object searcher = session.ObjectIn(session.Call("CreateUpdateSearcher").value());
      // The same service id the scenario registers, with server selection 3 as the plugin's
      // searcher uses.
      static_cast<void>(searcher.Put("ServiceID", {"7971f918-a847-4430-9279-4a52d1efe18d"}));
      static_cast<void>(searcher.Put("ServerSelection", {3}));
      const olewrapper::Object found = searcher.ObjectIn(searcher.Call("Search", {"IsInstalled=1"}).value());
      const olewrapper::Object updates = found.ObjectIn(found.Get("Updates").value());
      // Count bounds the loop; each update is fetched by index and only its Title read.
      const auto count = static_cast<int32_t>(olewrapper::PayloadOf(updates.Get("Count").value()));
      for (int32_t i = 0; i < count; ++i) {
        const olewrapper::Object item = updates.ObjectIn(updates.Get("Item", {i}).value());
        benchmark::DoNotOptimize(olewrapper::TextOf(item.Get("Title").value()));
      }
    }
    com->Uninitialize();
    peak_above = std::max(peak_above, g_peak.load() - base);
  }
  state.counters["peak_heap_MB"] = static_cast<double>(peak_above) / 1e6;
}
BENCHMARK(BM_ModelOnly)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
