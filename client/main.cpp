#include "client/app/startup.h"
#include "client/context/context.h"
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

namespace {

using ContextHandler = void (*)(vx::ClientContext&, const vx::HttpRequest&, vx::HttpResponse&);
using ContextQuickHandler = bool (*)(vx::ClientContext&, const vx::HttpRequest&, vx::HttpResponse&);

// A handler of the server's shape that runs h on ctx.
vx::Handler on(vx::ClientContext& ctx, ContextHandler h) {
  return [&ctx, h](const vx::HttpRequest& req, vx::HttpResponse& res) { h(ctx, req, res); };
}

vx::QuickHandler onQuick(vx::ClientContext& ctx, ContextQuickHandler h) {
  return [&ctx, h](const vx::HttpRequest& req, vx::HttpResponse& res) { return h(ctx, req, res); };
}

}  // namespace

// The client takes no arguments: everything it needs is fixed, in its state file, or in
// VERDANOX_API, which apiBase reads on its own.
int main() {
  vx::configureProcessMemory();
  // Everything this run shares between its rooms. runClient returns only before it starts any
  // thread, and the client ends through _Exit, so ctx outlives every user of it.
  vx::ClientContext ctx;
  vx::ClientParts parts;
  parts.ui = &vx::embeddedUi();
  parts.api = on(ctx, vx::handleAPI);
  // The page's control surface: its own settings and life signs, and the resolver switching.
  // Heartbeats and state are answered on the server's own thread; the rest may wait on the disk,
  // a browser start or the resolvers, so they run on threads of their own.
  parts.local = vx::endpointTable(
      "/local/", {{"hb", vx::quickRoute(on(ctx, vx::handleHeartbeat))},
                  {"state", {on(ctx, vx::handleState), onQuick(ctx, vx::tryHandleState)}},
                  {"set", {on(ctx, vx::handleSet)}},
                  {"logout", {on(ctx, vx::handleLogout)}},
                  {"openurl", {vx::handleOpenUrl}},
                  {"quit", {on(ctx, vx::handleQuit)}},
                  {"ping", {vx::handlePing}},
                  {"connect", {on(ctx, vx::handleConnect)}},
                  {"disconnect", {on(ctx, vx::handleDisconnect)}}});
  parts.restoreLocked = vx::restoreDNSLocked;
  parts.repairLeftovers = [&ctx] {
    vx::removeLeftoverScripts();
    vx::restoreRecordedChange(ctx);
  };
  parts.runWindow = [&ctx](const std::string& address) { return vx::runWindow(ctx, address); };
  parts.openWindow = [&ctx](const std::string& address) { vx::openWindow(ctx, address); };
  // The end of the user's session restores like any other end; while connected the system is
  // asked to wait for it.
  parts.watchSession = [&ctx] {
    vx::watchSessionEnd([&ctx] { vx::shutdown(ctx, 0); });
    vx::watchConnected(ctx, vx::holdSessionEndWhileConnected);
  };
  parts.waitForever = vx::runMessageLoop;
  return vx::runClient(ctx, parts);
}
