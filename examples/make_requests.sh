#!/usr/bin/env bash
# Writes the example requests with tools/plugin_request.py, the failure
# examples into the folder's failures/:
#   bash examples/make_requests.sh [OUTPUT_FOLDER]   (default: examples/)
# The update ids are missing updates of the simulator's default scenario
# (tests/wua_simulator/scenarios/default.json).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-examples}"
mkdir -p "$out/failures"
req() { name="$1"; shift; /usr/bin/python3 tools/plugin_request.py "$@" >"$out/$name.http"; }

cumulative='86cf6aba-6d33-4b78-b009-528b743c8bf4'   # 2024-05 cumulative update, KB5036663
install_input() {  # file path, installer type
  printf '{"executionID":"3f6c1e2a-0001-4000-8000-00000000000%s","filePath":"%s","metadata":"{\\"update_id\\":\\"%s\\",\\"installer_type\\":\\"%s\\",\\"kb_article_id\\":\\"5036663\\"}"}' \
    "$3" "$1" "$cumulative" "$2"
}
feature_input() {  # extra metadata
  printf '{"executionID":"3f6c1e2a-0002-4000-8000-000000000001","filePath":"","metadata":"{\\"update_id\\":\\"%s\\",\\"execution_id\\":\\"3f6c1e2a-0002-4000-8000-000000000002\\",\\"kb_article_id\\":\\"KB5036663\\",\\"feature_update\\":true%s}"}' \
    "$cumulative" "$1"
}

req assessment assessment --request-id 7f1c2a4e-example --timeout 600
req install-wua install --request-id 7f1c2a4e-install-wua --input "$(install_input '' WUAPI 1)"
req install-cab install --request-id 7f1c2a4e-install-cab \
  --input "$(install_input 'C:\\os-patches\\windows10.0-kb5036663-x64.cab' DISM 2)"
req install-msu install --request-id 7f1c2a4e-install-msu \
  --input "$(install_input 'C:\\os-patches\\windows10.0-kb5036663-x64.msu' DISM 3)"
req auto-updates autoUpdates --request-id 7f1c2a4e-auto-updates \
  --input '{"enableAutoUpdates":false,"enableCheckUpdates":true}'
req disable-windows-updates disableWindowsUpdates --request-id 7f1c2a4e-disable-windows
req disable-os-updates disableOSUpdates --request-id 7f1c2a4e-disable-os
req feature-update featureUpdate --request-id 7f1c2a4e-feature-update --input "$(feature_input '')"
req feature-update-finalization featureUpdate --request-id 7f1c2a4e-feature-final \
  --input "$(feature_input ',\"feature_update_finalization\":true')"
printf 'GET /os-patching/unknown HTTP/1.1\r\nHost: plugin\r\nX-Request-Id: 7f1c2a4e-unknown\r\n\r\n' >"$out/unknown.http"

# Failures, each with the settings it is served with in failures/runs.json.
req failures/assessment-failed assessment --request-id 7f1c2a4e-assessment-failed
req failures/assessment-time-out assessment --request-id 7f1c2a4e-assessment-time-out --timeout 1
req failures/install-download-error install --request-id 7f1c2a4e-download-error --input "$(install_input '' WUAPI 4)"
req failures/install-dism-failure install --request-id 7f1c2a4e-dism-failure \
  --input "$(install_input 'C:\\os-patches\\windows10.0-kb5036663-x64.cab' DISM 5)"
req failures/install-dism-time-limit install --request-id 7f1c2a4e-dism-time-limit --timeout 2 \
  --input "$(install_input 'C:\\os-patches\\windows10.0-kb5036663-x64.cab' DISM 6)"
req failures/install-refused-path install --request-id 7f1c2a4e-refused-path \
  --input "$(install_input 'os-patches\\windows10.0-kb5036663-x64.cab' DISM 7)"
req failures/install-bad-task-input install --request-id 7f1c2a4e-install-bad-input --task-input-value 'not base64!'
# A limit that has passed already: the installation's stand-ins would outlive a run cut short.
req failures/feature-update-time-out featureUpdate --request-id 7f1c2a4e-feature-time-out --timeout -5 \
  --input "$(feature_input ',\"feature_update_finalization\":true')"
req failures/feature-update-finalization-refused featureUpdate --request-id 7f1c2a4e-feature-refused \
  --input "$(feature_input ',\"feature_update_finalization\":true')"
req failures/auto-updates-bad-task-input autoUpdates --request-id 7f1c2a4e-auto-bad-input \
  --input-text '{"enableAutoUpdates":"yes"}'
printf 'hello\r\n\r\n' >"$out/failures/unreadable-request.http"
