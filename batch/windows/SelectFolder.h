// The folder chooser every batch dialog and the wizard use.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Shows a folder dialog owned by owner, preselecting initial when it names an existing
// folder. Returns the chosen folder (without a trailing "/", except the root itself), or
// an empty text when cancelled.
QString SelectFolder(const QString& initial, QWidget* owner);

// Replaces the dialog (tests, scripted runs): the handler gets the folder that would be
// preselected (empty when none) and the owner. An empty handler restores the dialog.
using TSelectFolderHandler = std::function<QString(const QString& initial, QWidget* owner)>;
void SetSelectFolderHandler(TSelectFolderHandler handler);
