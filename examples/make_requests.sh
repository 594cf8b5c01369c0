#!/usr/bin/env bash
# Writes the example requests with tools/plugin_request.py:
#   bash examples/make_requests.sh [OUTPUT_FOLDER]   (default: examples/)
# The update ids are missing updates of the simulator's default scenario
# (tests/wua_simulator/scenarios/default.json).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-examples}"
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
