// An expand.exe for tests that really extracts a cabinet:
//   expand -f:* <cabinet> <destination folder>
// as the .msu installer calls it. Each call is appended to the journal named
// by EXPAND_STANDIN_JOURNAL. Exits 1 when the cabinet cannot be extracted.

#include <windows.h>
#include <setupapi.h>
#include <shellapi.h>

#include <fstream>
#include <string>

namespace {

struct Target {
  std::wstring folder;
  bool failed = false;
};

UINT CALLBACK OnFile(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
  auto* target = static_cast<Target*>(context);
  switch (notification) {
    case SPFILENOTIFY_FILEINCABINET: {
      auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(param1);
      std::wstring dest = target->folder + L"\\" + info->NameInCabinet;
      lstrcpynW(info->FullTargetName, dest.c_str(), MAX_PATH);
      return FILEOP_DOIT;
    }
    case SPFILENOTIFY_FILEEXTRACTED: {
      auto* paths = reinterpret_cast<FILEPATHS_W*>(param1);
      if (paths->Win32Error != NO_ERROR) target->failed = true;
      return NO_ERROR;
    }
    case SPFILENOTIFY_NEEDNEWCABINET:
      target->failed = true;
      return ERROR_FILE_NOT_FOUND;
    default:
      return NO_ERROR;
  }
}

}  // namespace

int wmain() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  wchar_t journal[MAX_PATH];
  if (GetEnvironmentVariableW(L"EXPAND_STANDIN_JOURNAL", journal, MAX_PATH) > 0) {
    std::wofstream out(journal, std::ios::app);
    for (int i = 1; i < argc; ++i) out << (i > 1 ? L"|" : L"") << argv[i];
    out << L"\n";
  }
  if (argc != 4 || std::wstring(argv[1]) != L"-f:*") return 1;
  Target target{argv[3]};
  while (!target.folder.empty() && (target.folder.back() == L'\\' || target.folder.back() == L'/')) {
    target.folder.pop_back();
  }
  if (!SetupIterateCabinetW(argv[2], 0, OnFile, &target) || target.failed) return 1;
  return 0;
}
