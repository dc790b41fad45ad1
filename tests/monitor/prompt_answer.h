#pragma once
// Answers the next password prompt ("PasswordBox") of the notifier running
// in the test process: a helper thread waits for it, notes what it shows,
// types a text, ticks Save when asked and presses Enter or Escape in the
// edit box, as a user would.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "monitor/state.h"
#include "resources/resource.h"

namespace notifierkit {

// What the helper saw of the prompt.
struct PromptVisit {
  bool seen = false;
  bool saveVisible = false;
  bool modalWhileOpen = false;
  bool ownerless = false;
  std::string prompt;
};

class PromptAnswer {
 public:
  PromptAnswer(std::string text, bool enter, bool tickSave = false) {
    thread_ = std::thread([this, text, enter, tickSave] {
      for (int i = 0; i < 1000 && !stop_; ++i) {
        // Other boxes share the caption (the poll-wait dialog, errors).
        HWND dialog = nullptr, edit = nullptr;
        while (!edit && (dialog = FindWindowExA(nullptr, dialog, "#32770", "Tidbell")))
          edit = GetDlgItem(dialog, IDC_PASSWORD_EDIT);
        // Shown: its initialisation is done.
        if (edit && IsWindowVisible(dialog)) {
          visit_.seen = true;
          visit_.saveVisible = IsWindowVisible(GetDlgItem(dialog, IDC_PASSWORD_SAVE)) != FALSE;
          visit_.modalWhileOpen = monitorState.modalOpen;
          visit_.ownerless = GetWindow(dialog, GW_OWNER) == nullptr;
          char prompt[300] = "";
          GetDlgItemTextA(dialog, IDC_PASSWORD_PROMPT, prompt, sizeof prompt);
          visit_.prompt = prompt;
          SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
          if (tickSave)
            SendDlgItemMessageA(dialog, IDC_PASSWORD_SAVE, BM_SETCHECK, BST_CHECKED, 0);
          // The keys go through the dialog's own loop, as typed.
          const WPARAM key = enter ? VK_RETURN : VK_ESCAPE;
          PostMessageA(edit, WM_KEYDOWN, key, 1);
          PostMessageA(edit, WM_KEYUP, key, 0xC0000001);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~PromptAnswer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  PromptAnswer(const PromptAnswer&) = delete;
  PromptAnswer& operator=(const PromptAnswer&) = delete;

  // After the call that would show the prompt has returned: what was seen
  // (a prompt not seen by then never comes).
  PromptVisit visit() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return visit_;
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  PromptVisit visit_;
};

}  // namespace notifierkit
