// The interactive program: splash window, the archive window, the tip of the day and the
// event loop until the archive window closes.
#pragma once

// Runs the interactive life over the stored program arguments; returns the exit status.
int RunInteractiveLife();
