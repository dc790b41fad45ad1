// killtd32: closes every running notifier in an orderly way, one after the
// other, in the order the system lists their windows. No window, no
// arguments, no messages; the exit code is always 0.
#include <windows.h>

#include "utilities/stop/stopper.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    EnumWindows(enumWndProc, 0);
    return 0;
}
