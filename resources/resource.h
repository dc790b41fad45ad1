/* Resource names and dialog control ids of the notifier (tidbel32).
   Included by tidbell.rc and by C++ code, so it holds only #defines. */
#ifndef TIDBELL_RESOURCE_H
#define TIDBELL_RESOURCE_H

/* Icons: 32 x 32 (the .ico files also carry a 16 x 16 image for title bars). */
#define RES_NOMAIL_ICON     "5_NOMAIL_ICON"
#define RES_NEWMAIL_ICON    "4_NEWMAIL_ICON"
/* Icons: 16 x 16, for the notification area. */
#define RES_NOMAIL16_ICON   "2_NOMAIL16_ICON"
#define RES_NEWMAIL16_ICON  "1_NEWMAIL16_ICON"
#define RES_BLANK16_ICON    "3_BLANK16_ICON"
#define RES_ERROR16_ICON    "6_ERROR16_ICON"

/* Pictures: 96 x 96, 16 colours. White areas connected to the points below
   are flood-filled with the state colour. */
#define RES_NOMAIL_BMP      "NOMAIL_BMP"
#define RES_MAIL_BMP        "MAIL_BMP"
#define PICTURE_SIZE        96
#define MAIL_BMP_FILL_X     32
#define MAIL_BMP_FILL_Y     77

/* Dialogs. Names are matched without regard to case. */
#define RES_POLLWAIT_DIALOG    "PollWait"
#define RES_ABOUT_DIALOG       "AboutBox"
#define RES_PASSWORD_DIALOG    "PasswordBox"

/* "PollWait": modeless, one static line. */
#define IDC_POLLWAIT_TEXT      101

/* "AboutBox": picture control (owner-drawn static whose background erase the
   notifier replaces), the version line, OK (IDOK, 1). */
#define IDC_ABOUT_PICTURE      101
#define IDC_ABOUT_VERSION      102

/* "PasswordBox": no buttons; Enter sends IDOK (1), Escape IDCANCEL (2). */
#define IDC_PASSWORD_PROMPT    101
#define IDC_PASSWORD_EDIT      102
#define IDC_PASSWORD_SAVE      103

#endif
