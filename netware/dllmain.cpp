#include <windows.h>

// Shell until this library's own work lands.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
