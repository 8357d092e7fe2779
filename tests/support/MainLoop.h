#pragma once

#include <chrono>
#include <functional>

namespace mossbright::test {

/// Runs the default main context, one turn at a time, until `done` holds or,
/// as a safety net for a broken build, `limit` has passed; `afterTurn` (when
/// given) runs after each turn, for a test that counts what a turn did.
/// Returns whether `done` holds. A turn that finds nothing to do ends within
/// 50 ms, so that the limit is seen.
bool RunMainLoopUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20),
                      const std::function<void()>& afterTurn = {});

}  // namespace mossbright::test
