#pragma once

#include <cstdint>

namespace mossbright::test {

/// Makes every later call of the system call `number` (SYS_fchmod, ...) in
/// this process fail with `error`, as it fails on a file system that lacks
/// the operation: a kernel filter (seccomp) answers in place of the call, so
/// the code under test runs unchanged. With `flags` not 0, only the calls
/// whose argument number `argument` (counted from 0) has one of those bits
/// set fail. It cannot be undone: use it in a child (RunInChild,
/// CheckInChild). Returns false where no filter can be installed.
bool FailSystemCall(long number, int error, int argument = 0, uint32_t flags = 0);

}  // namespace mossbright::test
