// What the two progress windows of the runners share: paths shortened to their labels,
// the window border of shell commands and interactive runs, and the desktop hand-offs.
#pragma once

#include <string>

class QDialog;
class QLabel;
class QWidget;

// Shows path in label, shortened to the label's width, with the full path as hint; the
// label fits the full path again whenever its size changes.
void SetPathLabel(QLabel* label, const std::string& path);
void ReshortenPathLabel(QLabel* label);

// Interactive runs give the window a dialog border; a shell command's only window keeps a
// normal border with a minimise button.
void ApplyRunnerBorder(QDialog* window, bool commandLineMode);

// The cursor shape back to the arrow without disturbing the nesting of busy cursors.
void RestoreDefaultCursor();

// Opens path with the desktop's associated program; on failure errorText explains why.
bool OpenPathWithDesktop(const std::string& path, std::string& errorText);

// True while a shell command runs on a platform that shows nothing (offscreen, minimal).
// No one could click a dialog there, so the runner windows answer as a closed dialog would
// and write their messages to standard error instead of waiting for ever.
bool NobodyCanAnswer();
// One message on standard error, prefixed "tarnwell: ".
void WriteToStandardError(const std::string& text);
