// What the running user may do on this system.
#pragma once

// True when the program runs as root (effective user id 0), the Linux counterpart of a
// member of the Administrators group.
bool IsUserAdmin();
