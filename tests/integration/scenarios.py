"""Scenarios of the simulated update agent that tests and benchmarks make
rather than keep: the simulator's own files under tests/wua_simulator/scenarios,
and a large one of any size."""
import json
import os

import wine

MICROSOFT_UPDATE = "7971f918-a847-4430-9279-4a52d1efe18d"


def path(name):
    return os.path.join(wine.source_dir(), "tests", "wua_simulator", "scenarios", name + ".json")


def load(name):
    with open(path(name), encoding="utf-8") as f:
        return json.load(f)


def write(file_path, scenario):
    with open(file_path, "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    return file_path


def uid(n, salt):
    return "%08x-%04x-4000-8000-%012x" % (n, salt, n * 7 + salt)


def large(installed, missing, history):
    """`installed` + `missing` updates of cumulative-update shape and `history` entries, every tenth failed and
    every seventh installed by Defender."""
    updates = []
    for i in range(installed + missing):
        updates.append({
            "id": uid(i, 1), "installed": i < installed, "kb": [str(5030000 + i)], "bulletins": ["MS24-%d" % (i % 100)],
            "title": "2024-05 Cumulative Update for Windows 10 Version 22H2 for x64-based Systems (KB%d)" % (5030000 + i),
            "severity": "Important" if i % 3 else "",
            "categories": [{"id": "a3c2375d-0c8a-42f9-bce0-28333e198407", "name": "Windows 10", "type": "Product"},
                           {"id": "0fa1201d-4330-4fa8-8ae9-b877473b6441", "name": "Security Updates",
                            "type": "UpdateClassification"}],
            "last_deployment_change": 45000.5 + i % 300, "reboot_behavior": i % 3})
    entries = [{"update_id": uid(i % installed, 1), "title": "History entry %d" % i, "date": 45000.25 + i,
                "result_code": 4 if i % 10 == 0 else 2,
                "client_application_id": "Windows Defender" if i % 7 == 0 else "UpdateOrchestrator"}
               for i in range(history)]
    return {"registered_services": [MICROSOFT_UPDATE], "updates": updates, "history": entries}
