// The nesting busy cursor lives with the other shared widget services; this name stays for
// the archive window's units.
#pragma once

#include "lang/widgets/BusyCursor.h"
