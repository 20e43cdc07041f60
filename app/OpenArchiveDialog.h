// Choosing the archive the Open command shows.
#pragma once

#include "app/vmCustomOpenDialog.h"
