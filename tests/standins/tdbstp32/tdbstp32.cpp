// Setup double: a TDBSTP32.DLL whose doSetup opens no dialog but writes the
// configuration a test prepared, so that tests can follow what the notifier
// does around a Setup (sessions closed, kept, opened again). Works on the
// stand-ins' data folder (common/standin.h):
//   setup.ini         what doSetup writes over the configuration file when
//                     it saves; without it the Setup is cancelled
//   setup_result.txt  the result to return: 1 saved (the default when
//                     setup.ini exists), 0 cancelled, -1 no dialog
// Logs "doSetup config=<path> result=<n>".
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/standins/common/standin.h"

namespace {

int resultToGive() {
  const auto rows = standinRead("setup_result.txt");
  if (!rows.empty()) return std::atoi(standinField(rows[0], 0).c_str());
  return standinHas("setup.ini") ? 1 : 0;
}

bool writeConfiguration(const char* configPath) {
  std::ifstream in(standinDir() + "\\setup.ini", std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(configPath, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

extern "C" int WINAPI doSetup(HWND, HINSTANCE, int, const char*, const char*,
                              const char* configPath, HICON, HICON) {
  int result = resultToGive();
  if (result != 0 && !writeConfiguration(configPath ? configPath : "")) result = -1;
  standinLog("doSetup config=%s result=%d", standinText(configPath), result);
  return result;
}
