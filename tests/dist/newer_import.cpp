// Imports a function the oldest systems lack; the import check must refuse it.
#define _WIN32_WINNT 0x0600
#include <windows.h>

int main() { return GetTickCount64() == 0 ? 1 : 0; }
