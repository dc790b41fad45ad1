// Shows every page of the setup dialog in turn for scripts/setup-screens.sh:
// for each view it writes <dir>\<view>.rect (the dialog's screen rectangle,
// "x y width height") and waits for <dir>\<view>.done before the next one.
// The layout faults it finds on a view are printed; the exit code is 1 when
// there were any.
//   setup_shots.exe CONFIG DIR
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "setup/setupids.h"
#include "tests/setup/setup_driver.h"
#include "tests/setup/setup_layout.h"

using setupdriver::SetupDialog;

namespace {

std::string folder;
int layoutFaults = 0;

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The picture of `window` (the setup dialog, or one opened over it) once it
// has painted, with the faults found on it.
void shootWindow(HWND window, const char* view, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) {
    std::printf("%s\n", problem.c_str());
    ++layoutFaults;
  }
  std::fflush(stdout);
  RECT r{};
  GetWindowRect(window, &r);
  const std::string rect = folder + "\\" + view + ".rect";
  const std::string temporary = rect + ".tmp";
  if (std::FILE* f = std::fopen(temporary.c_str(), "w")) {
    std::fprintf(f, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::fclose(f);
    MoveFileA(temporary.c_str(), rect.c_str());
  }
  setupdriver::waitFor([&] { return exists(folder + "\\" + view + ".done"); }, 60000);
}

void shoot(const SetupDialog& dialog, const char* view) {
  Sleep(400);  // let the page paint
  shootWindow(dialog.dialog(), view, setuplayout::pageProblems(dialog, view));
}

// The "OAuth 2.0 client" dialog of the Mailbox page: a modal window of its
// own over the setup dialog, so it is found by its caption and pictured
// after it has painted; then cancelled.
void shootClientDialog(const SetupDialog& dialog, const char* view) {
  dialog.post("Mailbox", IDC_MB_CLIENT);
  HWND client = nullptr;
  setupdriver::waitFor([&] {
    client = setupdriver::findTopLevel("OAuth 2.0 client", GetCurrentProcessId());
    return client && IsWindowVisible(client);
  });
  if (!client) {
    std::printf("%s: the dialog did not open\n", view);
    ++layoutFaults;
    return;
  }
  RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(400);
  shootWindow(client, view, setuplayout::dialogProblems(client, view));
  PostMessageA(client, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  setupdriver::waitFor([&] { return !IsWindow(client); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: setup_shots CONFIG DIR\n");
    return 2;
  }
  folder = argv[2];
  setupdriver::SetupArguments arguments;
  arguments.configPath = argv[1];
  const int result = setupdriver::runSetup(arguments, [](SetupDialog& d) {
    shoot(d, "1-message-source");
    const struct {
      int button;
      const char* view;
    } sources[] = {{140, "2-mailbox-disk"},   {141, "2-mailbox-pmail"},
                   {142, "2-mailbox-ccmail"}, {143, "2-mailbox-notes"},
                   {144, "2-mailbox-msmail"}, {145, "2-mailbox-messaging"},
                   {146, "2-mailbox-groupwise"}, {148, "2-mailbox-imap4"},
                   {147, "2-mailbox-pop3"}};
    for (const auto& source : sources) {
      d.selectTab("Message source");
      d.clickPosted("Message source", source.button);
      // A missing gateway library reports itself; those boxes are answered.
      while (!setupdriver::acknowledge(1000).empty()) {
      }
      d.selectTab("Mailbox");
      shoot(d, source.view);
    }
    // POP3 (chosen last) with the OAuth 2.0 sign-in, then back to the password.
    d.select("Mailbox", 161, 1);
    shoot(d, "2-mailbox-pop3-oauth");
    shootClientDialog(d, "2-mailbox-pop3-oauth-client");
    d.select("Mailbox", IDC_MB_PROVIDER, 2);  // Custom: every row of the client in use
    shootClientDialog(d, "2-mailbox-pop3-oauth-custom-client");
    d.select("Mailbox", 161, 0);
    const struct {
      const char* label;
      const char* view;
    } pages[] = {{"Window", "3-window"},   {"Mail reader", "4-reader"}, {"Filters", "5-filters"},
                 {"Colors", "6-colors"},   {"Sound", "7-sound"},        {"WAVBase", "8-wavbase"},
                 {"Network", "9-network"}};
    for (const auto& page : pages) {
      d.selectTab(page.label);
      shoot(d, page.view);
    }
    d.pressCancel();
  });
  return result == 0 && layoutFaults == 0 ? 0 : 1;
}
