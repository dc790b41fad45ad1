// The notifier's resources, linked into this test as into tidbel32: every
// icon, picture and dialog loads by its name, with the sizes, colours and
// flood-fill areas the notifier relies on.
#include "resources/resource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null module name means the running executable, which is where this test's resources are
// linked.
HINSTANCE self() { return GetModuleHandleA(nullptr); }

#pragma pack(push, 2)
// With 2-byte packing an entry takes 14 bytes, as in the resource. Default alignment would pad it
// to 16, and every entry after the first would be read from the wrong place.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// The one-element array marks where the entries start, at byte 6; count says how many really
// follow.
struct GroupIconDir {
    WORD reserved, type, count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

struct IconRow {
    const char* name;
    int size;            // the size the notifier loads
    bool alsoSmall;      // the file also carries a 16 x 16 image
};

const IconRow kIcons[] = {
    {RES_NOMAIL_ICON, 32, true},
    {RES_NEWMAIL_ICON, 32, true},
    {RES_NOMAIL16_ICON, 16, false},
    {RES_NEWMAIL16_ICON, 16, false},
    {RES_BLANK16_ICON, 16, false},
};

TEST(Resources, IconsLoadByNameAtTheirSizes)
{
    for (const IconRow& row : kIcons) {
        // The cast is needed because the type of RT_GROUP_ICON follows the UNICODE setting, while
        // this call takes a narrow pointer.
        HRSRC res = FindResourceA(self(), row.name, reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
        ASSERT_NE(res, nullptr) << row.name;
        // The directory shows which sizes are really stored. Loading alone would not, since
        // LoadImageA scales another image when the requested size is absent. The pointer refers to
        // the module's own memory, so nothing is freed.
        const auto* dir = static_cast<const GroupIconDir*>(LockResource(LoadResource(self(), res)));
        ASSERT_NE(dir, nullptr) << row.name;
        std::vector<int> sizes;
        for (int i = 0; i < dir->count; ++i) {
            sizes.push_back(dir->entries[i].width);
            EXPECT_EQ(dir->entries[i].bitCount, 4) << row.name << ": 16 colours";
        }
        // The vectors are compared in order: an icon with both sizes must list 32 first and then
        // 16, with no further images.
        std::vector<int> expected{row.size};
        if (row.alsoSmall)
            expected.push_back(16);
        EXPECT_EQ(sizes, expected) << row.name;

        HICON icon = static_cast<HICON>(LoadImageA(self(), row.name, IMAGE_ICON, row.size, row.size, 0));
        ASSERT_NE(icon, nullptr) << row.name;
        ICONINFO info{};
        // GetIconInfo hands out new bitmaps that the caller must delete, apart from the icon
        // itself.
        ASSERT_TRUE(GetIconInfo(icon, &info)) << row.name;
        BITMAP mask{};
        // The mask is measured because a monochrome icon has no colour bitmap. Only its width is
        // compared, as such a mask is twice the icon's height.
        GetObjectA(info.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(mask.bmWidth, row.size) << row.name;
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    // The notifier's plain call for the large icons.
    EXPECT_NE(LoadIconA(self(), RES_NOMAIL_ICON), nullptr);
    // LoadIconA returns shared icons, so these are not destroyed.
    EXPECT_NE(LoadIconA(self(), RES_NEWMAIL_ICON), nullptr);
}

TEST(Resources, PicturesAre96By96With16Colours)
{
    for (const char* name : {RES_NOMAIL_BMP, RES_MAIL_BMP}) {
        // A DIB section keeps the stored colour depth. Without that flag the bitmap would take the
        // display's depth, and the check for 4 bits would measure the screen instead.
        HBITMAP dib = static_cast<HBITMAP>(LoadImageA(self(), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(dib, nullptr) << name;
        BITMAP bm{};
        ASSERT_TRUE(GetObjectA(dib, sizeof bm, &bm)) << name;
        EXPECT_EQ(bm.bmWidth, PICTURE_SIZE) << name;
        EXPECT_EQ(bm.bmHeight, PICTURE_SIZE) << name;
        EXPECT_EQ(bm.bmBitsPixel, 4) << name;
        DeleteObject(dib);
        HBITMAP plain = LoadBitmapA(self(), name);
        EXPECT_NE(plain, nullptr) << name;
        DeleteObject(plain);
    }
}

// The picture in a memory DC, for fills and pixel reads.
struct Picture {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old = nullptr;
    explicit Picture(const char* name)
    {
        // A 32-bit copy, as on any true-colour display.
        HDC screen = GetDC(nullptr);
        // The bitmap is made from the screen DC because a new memory DC holds a 1 x 1 monochrome
        // bitmap, and one compatible with it would be monochrome too.
        bitmap = CreateCompatibleBitmap(screen, PICTURE_SIZE, PICTURE_SIZE);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        HDC src = CreateCompatibleDC(nullptr);
        HBITMAP loaded = LoadBitmapA(GetModuleHandleA(nullptr), name);
        HGDIOBJ srcOld = SelectObject(src, loaded);
        BitBlt(dc, 0, 0, PICTURE_SIZE, PICTURE_SIZE, src, 0, 0, SRCCOPY);
        SelectObject(src, srcOld);
        DeleteObject(loaded);
        DeleteDC(src);
    }
    ~Picture()
    {
        // The old bitmap goes back first, since a bitmap cannot be deleted while it is selected
        // into a DC.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Colours the connected white area around the point and stops at any other colour. If the
    // starting pixel is not white, nothing changes, which is why the tests assert white there
    // first.
    void fill(int x, int y, COLORREF colour)
    {
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        ExtFloodFill(dc, x, y, RGB(255, 255, 255), FLOODFILLSURFACE);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    // Corners lie on two edges and count twice, so an all-white picture of 96 x 96 gives 384, not
    // 380. The tests only compare the result with 0.
    int borderCount(COLORREF colour) const
    {
        int n = 0;
        for (int i = 0; i < PICTURE_SIZE; ++i)
            n += (at(i, 0) == colour) + (at(i, PICTURE_SIZE - 1) == colour) + (at(0, i) == colour) +
                 (at(PICTURE_SIZE - 1, i) == colour);
        return n;
    }
    int count(COLORREF colour) const
    {
        int n = 0;
        for (int y = 0; y < PICTURE_SIZE; ++y)
            for (int x = 0; x < PICTURE_SIZE; ++x)
                n += at(x, y) == colour;
        return n;
    }
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kFill = RGB(0, 128, 128);

TEST(Resources, NoMailPictureBackgroundFillsFromTheCorner)
{
    Picture pic(RES_NOMAIL_BMP);
    ASSERT_EQ(pic.at(0, 0), kWhite);
    pic.fill(0, 0, kFill);
    EXPECT_EQ(pic.at(0, 0), kFill);
    EXPECT_EQ(pic.borderCount(kWhite), 0) << "white background the fill did not reach";
    // More than 2,304 of the 9,216 pixels must have the fill colour, so a fill that stops near the
    // corner fails.
    EXPECT_GT(pic.count(kFill), 96 * 96 / 4);
}

TEST(Resources, MailPictureHasTwoFillAreas)
{
    Picture pic(RES_MAIL_BMP);
    ASSERT_EQ(pic.at(0, 0), kWhite);
    // Both starting points are checked before any fill, because the second must be white in the
    // picture itself.
    ASSERT_EQ(pic.at(MAIL_BMP_FILL_X, MAIL_BMP_FILL_Y), kWhite);
    pic.fill(0, 0, kFill);
    EXPECT_EQ(pic.borderCount(kWhite), 0) << "white background the fill did not reach";
    // Still white after the first fill means that other colours separate the two areas.
    EXPECT_EQ(pic.at(MAIL_BMP_FILL_X, MAIL_BMP_FILL_Y), kWhite) << "second area is part of the first";
    // Subtracting this count leaves only the second fill's pixels: 5,000 before and 5,060 after
    // would give 60, which passes the limit of 50.
    const int afterFirst = pic.count(kFill);
    pic.fill(MAIL_BMP_FILL_X, MAIL_BMP_FILL_Y, kFill);
    EXPECT_EQ(pic.at(MAIL_BMP_FILL_X, MAIL_BMP_FILL_Y), kFill);
    EXPECT_GT(pic.count(kFill) - afterFirst, 50) << "the gap behind the letter";
    EXPECT_GT(pic.count(kWhite), 200) << "the letter stays white";
}

struct DialogRow {
    const char* name;
    const char* caption;
    std::vector<int> controls;
};

// Nonzero for WM_INITDIALOG lets the system set the focus; zero for other messages leaves them to
// the default dialog handling.
INT_PTR CALLBACK QuietDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// The listed controls must exist, but extra ones in a dialog go unnoticed here.
TEST(Resources, DialogsCreateByNameWithTheirControls)
{
    const DialogRow rows[] = {
        {RES_POLLWAIT_DIALOG, "Tidbell", {IDC_POLLWAIT_TEXT}},
        {RES_ABOUT_DIALOG, "About Tidbell", {IDC_ABOUT_PICTURE, IDC_ABOUT_VERSION, IDOK}},
        {RES_PASSWORD_DIALOG, "Tidbell", {IDC_PASSWORD_PROMPT, IDC_PASSWORD_EDIT, IDC_PASSWORD_SAVE}},
    };
    for (const DialogRow& row : rows) {
        HWND dlg = CreateDialogA(self(), row.name, nullptr, QuietDlgProc);
        ASSERT_NE(dlg, nullptr) << row.name;
        char text[64] = {};
        GetWindowTextA(dlg, text, sizeof text);
        EXPECT_STREQ(text, row.caption) << row.name;
        for (int id : row.controls)
            EXPECT_NE(GetDlgItem(dlg, id), nullptr) << row.name << " control " << id;
        DestroyWindow(dlg);
    }
}

TEST(Resources, DialogTextsAndStyles)
{
    HWND poll = CreateDialogA(self(), RES_POLLWAIT_DIALOG, nullptr, QuietDlgProc);
    ASSERT_NE(poll, nullptr);
    char text[128] = {};
    GetDlgItemTextA(poll, IDC_POLLWAIT_TEXT, text, sizeof text);
    EXPECT_STREQ(text, "Waiting to complete mail poll...");
    DestroyWindow(poll);

    HWND about = CreateDialogA(self(), RES_ABOUT_DIALOG, nullptr, QuietDlgProc);
    ASSERT_NE(about, nullptr);
    GetDlgItemTextA(about, IDC_ABOUT_VERSION, text, sizeof text);
    EXPECT_STREQ(text, "Tidbell 4.2a (32-bit)");
    GetDlgItemTextA(about, IDOK, text, sizeof text);
    EXPECT_STREQ(text, "&OK");
    // It sends the user to the help that ships with the programs.
    std::string aboutText;
    // The texts of all direct children are joined, so the help's name may stand in any control.
    // The newline between them keeps a match from forming across two controls.
    for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        GetWindowTextA(child, text, sizeof text);
        aboutText += std::string(text) + "\n";
    }
    EXPECT_NE(aboutText.find("tidbell.htm"), std::string::npos) << aboutText;
    EXPECT_EQ(aboutText.find("README"), std::string::npos) << aboutText;
    DestroyWindow(about);

    HWND pass = CreateDialogA(self(), RES_PASSWORD_DIALOG, nullptr, QuietDlgProc);
    ASSERT_NE(pass, nullptr);
    EXPECT_FALSE(GetWindowLongA(pass, GWL_STYLE) & WS_SYSMENU) << "no system menu";
    const LONG edit = GetWindowLongA(GetDlgItem(pass, IDC_PASSWORD_EDIT), GWL_STYLE);
    EXPECT_TRUE(edit & ES_PASSWORD);
    EXPECT_TRUE(edit & ES_AUTOHSCROLL);
    const LONG save = GetWindowLongA(GetDlgItem(pass, IDC_PASSWORD_SAVE), GWL_STYLE);
    // The low four bits hold the button's kind. Without the mask, BS_LEFTTEXT and the window style
    // bits would make the comparison fail.
    EXPECT_EQ(save & 0x0F, BS_AUTOCHECKBOX);
    EXPECT_TRUE(save & BS_LEFTTEXT);
    GetDlgItemTextA(pass, IDC_PASSWORD_SAVE, text, sizeof text);
    EXPECT_STREQ(text, "&Save");
    int buttons = 0;
    for (HWND child = GetWindow(pass, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(child, cls, sizeof cls);
        const LONG kind = GetWindowLongA(child, GWL_STYLE) & 0x0F;
        // The class must be checked as well, because a left-aligned static text also has 0 in
        // these bits, the value of BS_PUSHBUTTON. The Save check box is a Button of another kind
        // and is not counted.
        buttons += lstrcmpiA(cls, "Button") == 0 && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
    }
    EXPECT_EQ(buttons, 0) << "Enter and Escape only";
    DestroyWindow(pass);
}

}  // namespace
