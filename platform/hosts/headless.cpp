// The headless row of the host table.
#include "hosts/headless.h"

#include "program_end_internal.h"

const HostOperations kHeadlessHost = {
    .waitForKey = WaitForAnyKey,
    .shutDown = ShutDownHost,
};
