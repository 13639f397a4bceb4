#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "client/context/context.h"

// While connected, the watch for internet adapters that appear after the change: they get the
// connected servers and go on record like the others. A cheap in-process view of the adapters
// and default routes, checked on every change notice of the system, every kWatchPeriod and at
// once after a wake-up, decides when the adapter query runs; nothing runs while it holds still.
namespace vx {

// The in-process view: the indexes of the interfaces that are up behind an IPv4 default route,
// or of every interface that is up when no default route has one (as the adapter query falls
// back to every adapter that is up), sorted.
struct NetView {
  std::vector<std::int64_t> internet;
  bool operator==(const NetView&) const = default;
};

// How often the watch reads the view when no notice comes.
inline constexpr std::chrono::milliseconds kWatchPeriod{2000};

// The view as the system reports it now; nullopt when the interfaces or the routes cannot be
// read.
std::optional<NetView> readNetView();

// Replaces where the watch reads its view (tests); an empty function restores readNetView.
void setNetViewSource(std::function<std::optional<NetView>()> source);

// Replaces kWatchPeriod from the next check on (tests).
void setWatchPeriod(std::chrono::milliseconds period);

// Takes the view as the one the watch compares with: a change is anything after this moment.
// Run just before an adapter query whose result is acted on. The caller holds stateMu.
void markAdapterViewLocked();

// Starts the watch (its thread, the system's notices and the wake-up listener on first use).
// Its checks take ctx.stateMu, which the caller holds. ctx must outlive the watch's activity
// (until unwatchAdaptersLocked).
void watchAdaptersLocked(ClientContext& ctx) VX_REQUIRES(ctx.stateMu);

// Stops the watch until the next watchAdaptersLocked; its thread idles. The caller holds stateMu.
void unwatchAdaptersLocked();

// Asks the watch to read the view at once (a wake-up, a change notice). Returns at once.
void checkAdaptersNow();

// What the watch does when the view has changed: runs the adapter query and, for each listed
// adapter that this process has not changed, records it (recordNewAdaptersLocked), then points
// it alone at the connected servers and flushes the cache. Adapters already changed are left
// alone, and one whose resolvers someone else changed is logged once. Nothing happens unless
// this process connected (connectedServersLocked).
void takeUpNewAdaptersLocked(ClientContext& ctx) VX_REQUIRES(ctx.stateMu);

}  // namespace vx
