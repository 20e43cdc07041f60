// Connects the platform's message-pump and message-box hooks to Qt, so engine and runner code
// without widgets keeps the windows alive and asks its questions in real dialogs.
#pragma once

// Call once after the QApplication exists.
void InstallQtHooks();
