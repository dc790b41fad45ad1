#pragma once
// The Setup command (runsetup.cpp).

// Runs the setup library once (also the first run): true when the settings
// were saved and read again, and the program follows what changed.
bool runSetup();
