// The headless row of the host table.
#include "hosts/headless.h"

#include "shared_operations_internal.h"

const HostOperations kHeadlessHost = {
    .waitForKey = WaitForAnyKey,
    .shutDown = ShutDownHost,
};
