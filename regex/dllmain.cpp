#include <windows.h>

// Nothing to set up or tear down: every object is made and freed by the
// exports themselves.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
