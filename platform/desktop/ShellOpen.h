// Opening a file or folder with the program the desktop associates with it.
#pragma once

#include <string>

// Hands path to the desktop's opener (xdg-open through Qt). False when the path does not
// exist or the desktop reports failure. Returns once the opener is started; the program it
// starts may go on using the file.
bool ShellOpenPath(const std::string& path);
