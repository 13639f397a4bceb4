#include "client/app/startup.h"
#include "client/context/state.h"
#include "client/dns/powershell.h"
#include "client/dns/resolvers.h"
#include "client/local/dns_endpoints.h"
#include "client/local/local_endpoints.h"
#include "client/server/server_root.h"
#include "client/server/ui_tree.h"
#include "client/service/relay.h"
#include "client/window/session.h"
#include "client/window/window.h"
#include "platform/process/process_memory.h"

// The client takes no arguments: everything it needs is fixed, in its state file, or in
// VERDANOX_API, which apiBase reads on its own.
int main() {
  vx::configureProcessMemory();
  vx::ClientParts parts;
  parts.ui = &vx::embeddedUi();
  parts.api = vx::handleAPI;
  // The page's control surface: its own settings and life signs, and the resolver switching.
  // Heartbeats and state are answered on the server's own thread; the rest may wait on the disk,
  // a browser start or the resolvers, so they run on threads of their own.
  parts.local = vx::endpointTable("/local/", {{"hb", vx::quickRoute(vx::handleHeartbeat)},
                                              {"state", {vx::handleState, vx::tryHandleState}},
                                              {"set", {vx::handleSet}},
                                              {"logout", {vx::handleLogout}},
                                              {"openurl", {vx::handleOpenUrl}},
                                              {"quit", {vx::handleQuit}},
                                              {"ping", {vx::handlePing}},
                                              {"connect", {vx::handleConnect}},
                                              {"disconnect", {vx::handleDisconnect}}});
  parts.restoreLocked = vx::restoreDNSLocked;
  parts.repairLeftovers = [] {
    vx::removeLeftoverScripts();
    vx::restoreRecordedChange();
  };
  parts.runWindow = vx::runWindow;
  parts.openWindow = [](const std::string& address) { vx::openWindow(address); };
  // The end of the user's session restores like any other end; while connected the system is
  // asked to wait for it.
  parts.watchSession = [] {
    vx::watchSessionEnd([] { vx::shutdown(0); });
    vx::watchConnected(vx::holdSessionEndWhileConnected);
  };
  parts.waitForever = vx::runMessageLoop;
  return vx::runClient(parts);
}
