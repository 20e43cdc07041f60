// Opening a file or folder with the program the desktop associates with it.
#pragma once

#include <functional>
#include <string>

// Hands path to the desktop's opener (xdg-open through Qt). False when the path does not
// exist or the desktop reports failure. Returns once the opener is started; the program it
// starts may go on using the file.
bool ShellOpenPath(const std::string& path);

// Replaces the desktop's opener (tests, scripted runs): the hook gets every existing path
// ShellOpenPath is given and answers for it. An empty hook restores the desktop.
void SetShellOpenHook(std::function<bool(const std::string& path)> hook);
