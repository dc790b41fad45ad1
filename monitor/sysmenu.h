#pragma once
// The program's items in the window's system menu.

// Appends the program's items (start-up): separator, [&Exit, separator],
// &Poll now!, C&lear (greyed), Se&tup..., [Pass&word...], [Sign &in...], &Help...,
// &About Tidbell.... Remembers the Move item first when shellIconMode.
void buildSystemMenu();

// After Setup: insert or remove "&Exit" and its separator, "Pass&word...",
// "Sign &in..." (there while signInOffered).
void applyExitMenuChange(bool exitMenuNow);
void applyPasswordItemChange(bool passwordPromptNow);
void applySignInItemChange(bool signInNow);

// Whether the Move item is currently replaced by the greyed item 8.
bool moveItemReplaced();

// Forget the menu state (the window is gone).
void resetSystemMenuState();
