#pragma once

#include <chrono>
#include <functional>

namespace mossbright::test {

/// Looks at `condition` every few milliseconds until it holds; returns
/// false if `timeout` passes first. For what gives a test no event to wait
/// on (another process's windows, files and locks, a clock that moves on by
/// itself); the timeout only ends a test that would otherwise hang.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace mossbright::test
