#pragma once

#include "client/context/context.h"

// Putting back the resolvers of a client that the uninstaller ended by force.
namespace vx {

// Reads this user's client state into ctx. When it records a change of the adapters' resolvers with
// a readable snapshot of the settings before it (a non-empty adapter list), puts those back with
// the client's own restore (hidden PowerShell from the system folder) and saves the state as not
// connected, every other field kept. No state file, one that cannot be read, or a restore that
// fails changes nothing and is not reported, so the uninstall goes on; after a failure the record
// stays for a later client.
void restoreLeftResolvers(ClientContext& ctx);

}  // namespace vx
