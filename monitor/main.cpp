/*
 * Program entry point: passes control to runNotifier and returns its result.
 */
#include <windows.h>

#include "monitor/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  return runNotifier(instance, commandLine, showCommand);
}
