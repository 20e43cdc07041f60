// Pictures of the tool bars, menus and windows: the desktop's icon theme first, then
// Tarnwell's own set compiled into the program, so that a machine without an icon theme (or
// with one that lacks a picture) still shows every button's picture.
#pragma once

#include "platform/core/DesktopEntry.h"

#include <QIcon>
#include <QString>

// Makes the compiled-in set the fallback of every QIcon::fromTheme lookup, the icons of
// Designer forms ("iconset theme=") included. Call once the QApplication exists and before
// any window is made; calling it again changes nothing.
void InstallFallbackIcons();
// True when the compiled-in set holds a picture of that name.
bool HasFallbackIcon(const QString& name);
// The application icon (theme first, then the compiled-in pictures).
QIcon ApplicationIcon();
