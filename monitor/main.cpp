#include <windows.h>

// Shell until the notifier's own work lands.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
