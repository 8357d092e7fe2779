#pragma once

#include <string>
#include <string_view>

namespace mossbright::fuzz {

/// Prints what failed and aborts, so that libFuzzer keeps the input as a
/// crash and the replay driver's test fails.
[[noreturn]] void Fail(const char* what, const char* file, int line);

/// A fresh directory for this process's files, on a RAM file system when
/// there is one (the round trip syncs every save), removed when the process
/// exits normally. Made at the first call.
const std::string& FuzzDir();

/// The whole content of a file; empty when it cannot be read.
std::string ReadAll(const std::string& path);

/// Replaces `path` with `bytes`; fails the run when it cannot.
void WriteAll(const std::string& path, std::string_view bytes);

}  // namespace mossbright::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::mossbright::fuzz::Fail(#condition, __FILE__, __LINE__))
