// The interactive program: splash window, the archive window with the two runner windows
// kept hidden for its commands, the tip of the day and the event loop until the archive
// window closes.
#pragma once

// Runs the interactive life over the stored program arguments; returns the exit status.
int RunInteractiveLife();
