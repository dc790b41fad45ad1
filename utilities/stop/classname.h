#pragma once
// Which window classes belong to a running notifier's main window.
#include <string_view>

// True for "Tidbell" (any case) directly followed by a decimal digit, the
// main window class "Tidbell<instance number>". The hidden owner window's
// "TidbellTop<number>" does not qualify.
bool isNotifierClassName(std::string_view className);
