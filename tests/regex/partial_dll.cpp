// A stand-in library with only the first three of the six regex exports, so
// the binder's missing-function path can be shown.
#include <windows.h>

extern "C" {
__declspec(dllexport) void* WINAPI stringToStringObject(const char*) { return nullptr; }
__declspec(dllexport) void WINAPI deleteStringObject(void*) {}
__declspec(dllexport) void* WINAPI stringToRegexp(const char*) { return nullptr; }
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
}
