// killtd32: closes every running notifier in an orderly way, one after the
// other, in the order the system lists their windows (one that does not
// take the command in time is waited for after the others). No window, no
// arguments, no messages; the exit code is always 0.
#include <windows.h>

#include "utilities/stop/stopper.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    EnumWindows(enumWndProc, 0);
    waitForLateWindows();
    return 0;
}
