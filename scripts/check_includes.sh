#!/usr/bin/env bash
# Include rules of the tree, checked over the production code in common/,
# src/ and model/ (tests, the update-agent simulator and the benchmarks are
# Windows or Linux programs of their own and are not covered):
#   1. common/ never includes src/ or model/: the shared library knows
#      nothing of the plugin built on it.
#   2. Only files in a windows/ folder include Windows SDK headers, so the
#      portable code builds and is tested on Linux unchanged.
#   3. No library below the handlers includes src/handler/: what the lower
#      libraries implement for the handlers lives in src/interfaces/. Only
#      what is built on the handlers does: the program's own files directly
#      in src/ (start-up) and the capture command (src/capture/).
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
report() {
  printf '%s\n' "$1" >&2
  failed=1
}

# Rule 1.
while IFS= read -r hit; do
  report "common/ includes src/ or model/: $hit"
done < <(grep -rnE --include=*.h --include=*.cc '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*(src|model)/' common || true)

# Rule 3.
while IFS= read -r hit; do
  file=${hit%%:*}
  case "$file" in
    src/handler/* | src/capture/*) ;;
    src/*/*) report "a library below the handlers includes src/handler/: $hit" ;;
  esac
done < <(grep -rnE --include=*.h --include=*.cc '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*src/handler/' src || true)

# Rule 2. The Windows SDK headers by name (any letter case): the families
# win*.h, ole*.h, *api.h and the COM, shell and system headers named here.
sdk='(win[a-z0-9_]*|ole[a-z0-9_]*|[a-z0-9_]*api|objbase|objidl|oaidl|unknwn|wtypes|wtypesbase|comdef|comutil|comip|'
sdk+='rpc|rpcndr|guiddef|shlobj|shlwapi|tlhelp32|psapi|lm|lmcons|sddl|aclapi|userenv|dbghelp|ntstatus|'
sdk+='setupapi|versionhelpers|wbemidl|wuapi|commctrl|iphlpapi|ws2tcpip|mswsock|wincrypt|bcrypt|ncrypt|'
sdk+='sspi|security|ntsecapi|dsgetdc|msi|msiquery|mmsystem|commdlg|dbt|devguid|cfgmgr32|evntprov|'
sdk+='evntrace|wmistr|netfw|taskschd|mstask|propidl|propvarutil|servprov|docobj|exdisp|mshtml)\.h'
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'"${sdk}"'[>"]'
while IFS= read -r hit; do
  file=${hit%%:*}
  case "/$file" in
    */windows/*) ;;
    *) report "Windows header outside a windows/ folder: $hit" ;;
  esac
done < <(grep -rniE --include=*.h --include=*.cc "$pattern" common src model || true)

if [ "$failed" -ne 0 ]; then
  echo "include check failed" >&2
  exit 1
fi
echo "include check passed"
