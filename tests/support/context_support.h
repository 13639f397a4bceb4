#pragma once

#include "client/context/context.h"

// Test access to a client context.
namespace vx::test {

// The state record of ctx without its lock, for test code that runs while no other thread of
// ctx's does (before a client part starts, or after it has returned). Code under test always
// takes ctx.stateMu; the lock checker would flag this access, so it is made here, once.
inline State& stateOf(ClientContext& ctx) VX_NO_THREAD_SAFETY_ANALYSIS { return ctx.state; }

}  // namespace vx::test
