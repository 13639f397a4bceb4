// The setup program: installs the carried client for this user, or removes it again when
// started with /uninstall. It talks to the user only through message boxes.
#include <string>
#include <vector>

#include "client/context/context.h"
#include "setup/client_image.h"
#include "setup/flows.h"
#include "setup/system_ops.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The uninstall puts back a client's resolvers with the client's own state store and restore.
  vx::ClientContext ctx;
  return vx::runSetup(args, vx::systemOps(ctx), vx::systemInput(vx::clientImage()));
}
