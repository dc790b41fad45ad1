#pragma once
// One failure, shown to the user where it is found. Declared here, defined by
// each program: the notifier shows a message box, the converter writes a line
// to standard output, test programs capture the text.
void reportError(const char* text);
