/*
 * Answers whether the process has root rights by checking its effective user id.
 */
#include "platform/core/UserRights.h"

#include <unistd.h>

bool IsUserAdmin()
{
    return ::geteuid() == 0;
}
