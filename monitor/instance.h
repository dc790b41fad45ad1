#pragma once
// One notifier per configuration file. A start claims its file through a
// named mutex keyed by a hash of the file's full path in upper case (the
// directory in its short form, so the same file reached through long and
// short names is one key); the main window carries the same key as a window
// property, so a second start on that file finds the running notifier, asks
// it to come forward and ends. Other files run side by side.
#include <windows.h>

#include <cstdint>
#include <string>

// The text the key is made from: the directory part of `path` in its short
// form (as it is when the system has none), the file-name part after it,
// all in upper case.
std::string configKeyText(const char* path);

// 64-bit FNV-1a of the text: the key of a configuration.
std::uint64_t configKey(const std::string& keyText);

// The name of the mutex that claims a key.
std::string configMutexName(std::uint64_t key);

// Claims `configPath` for this process. False: another notifier holds it;
// it has been asked to come forward, and this start ends.
bool claimConfiguration(const char* configPath);

// Puts the claimed key on the main window (before a first-run Setup, so a
// second start then brings the dialog forward) and takes it off again.
void markInstanceWindow(HWND window);
void unmarkInstanceWindow(HWND window);

// Gives the claim back: the start ended or the program ends.
void releaseConfiguration();

// The message a second start posts to the running notifier's main window.
UINT bringForwardMessage();

// The running notifier's side of that message: the window is restored (as
// by a double click on its icon) or, while a dialog of its own is open, that
// dialog comes to the front.
void bringForwardRequested();
