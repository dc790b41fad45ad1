#include <windows.h>

// Shell until the stop utility lands.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
