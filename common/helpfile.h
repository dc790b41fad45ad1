#pragma once
// The help: one HTML file, tidbell.htm beside the programs, with one section
// per setup page (anchors #page1 to #page9). It opens in the default browser.
// Win32 part of tdbcommon.

// Opens helpPath at the anchor "#page<N>" (no anchor for page 0). A missing
// file is reported; the trace gets "help <url>".
void openHelpFile(const char* helpPath, int page);

// The file: URL of a path with an optional page anchor (portable).
#include <string>
std::string helpFileUrl(const char* helpPath, int page);
