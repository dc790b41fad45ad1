// Answers the program's message boxes from a second thread, as a user would:
// finds each box captioned "Tidbell", records its text and whether the
// error-box guard was up, and clicks the chosen button.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/state.h"

class BoxAnswerer {
 public:
  explicit BoxAnswerer(int button) : button_(button), worker_([this] { run(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    worker_.join();
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  struct Seen {
    std::string text;
    bool guardUp;
  };
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }

 private:
  void run() {
    HWND last = nullptr;
    while (!stop_) {
      HWND box = FindWindowA("#32770", "Tidbell");
      if (box != nullptr && box != last && IsWindowVisible(box)) {
        last = box;
        char text[1024] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the box's text control
        {
          std::lock_guard<std::mutex> hold(lock_);
          seen_.push_back({text, monitorState.errorBoxOpen});
        }
        HWND button = GetDlgItem(box, button_);
        if (button != nullptr) {
          SendMessageA(button, BM_CLICK, 0, 0);
        } else {
          PostMessageA(box, WM_COMMAND, button_, 0);
        }
      }
      Sleep(20);
    }
  }

  int button_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<Seen> seen_;
  std::thread worker_;
};
