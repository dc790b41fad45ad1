// The About box: the state icon on the state colour, the version line.
#include <windows.h>

#include "headers/headertable.h"
#include "common/settings.h"
#include "monitor/state.h"
#include "monitor/mainwindow.h"
#include "resources/resource.h"

namespace {
WNDPROC previousPictureProc = nullptr;

// Stands in for the picture control's own procedure. All the drawing happens while the background
// is erased, and the answer 1 tells the platform that erasing is done. Other messages go on to the
// saved procedure.
LRESULT CALLBACK AboutPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    const bool mail = headerTable.mailWaiting != 0;
    RECT client{};
    GetClientRect(control, &client);
    HBRUSH brush = CreateSolidBrush(settings.ColorList[mail ? ColorHaveMail : ColorNoMail]);
    if (brush) {
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      DeleteObject(brush);
    }
    // The icon is taken as 32 pixels square, so half of it is subtracted from the middle. A client
    // area 100 wide gives w = 101 and a left edge of 50 - 16 = 34.
    const int w = client.right - client.left + 1;
    const int h = client.bottom - client.top + 1;
    DrawIcon(reinterpret_cast<HDC>(wParam), w / 2 - 16, h / 2 - 16,
             mail ? icons.newMailLarge : icons.noMailLarge);
    return 1;
  }
  return CallWindowProcA(previousPictureProc, control, message, wParam, lParam);
}

// The control gets its own procedure back before the saved pointer is cleared, because
// AboutPictureProc passes messages on through that pointer and would otherwise forward to null.
void closeAbout(HWND dialog) {
  HWND picture = GetDlgItem(dialog, IDC_ABOUT_PICTURE);
  if (picture && previousPictureProc)
    SetWindowLongPtrA(picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousPictureProc));
  previousPictureProc = nullptr;
  EndDialog(dialog, 0);
  monitorState.modalOpen = false;
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // During a poll the box ends before modalOpen is set, so that flag needs no undoing here;
      // the request stays queued as PendingAbout.
      if (monitorState.pollInProgress) {
        queuePendingAction(PendingAbout);
        EndDialog(dialog, 0);
        return TRUE;
      }
      monitorState.modalOpen = true;
      HWND picture = GetDlgItem(dialog, IDC_ABOUT_PICTURE);
      if (picture)
        previousPictureProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
            picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AboutPictureProc)));
      return TRUE;
    }
    case WM_DRAWITEM:
      return TRUE;  // the picture draws itself in its background
    case WM_COMMAND:
      // Esc and the close box also arrive as IDCANCEL.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        closeAbout(dialog);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
}  // namespace

void showAboutBox() {
  DialogBoxParamA(hInstance, RES_ABOUT_DIALOG, mainWindow, AboutDlgProc, 0);
}
