// Stand-in for WindowsUpdateBox.exe: journals its arguments and ends with the
// scenario's "box_exit" (default 0).

#include "tests/standins/standin.h"

int main() {
  standin::Journal("WindowsUpdateBox", standin::Arguments());
  return standin::ExitCode(standin::Scenario(), "box_exit", 0);
}
