#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mossbright::test {

/// A user id and group id that no account on the machine uses: the tests
/// run as root and play a second user with it.
inline constexpr uid_t OtherUser = 12345;

/// Makes the calling process the other user (real, effective and saved ids,
/// no supplementary groups), for good. Returns whether that worked; for a
/// forked child.
bool BecomeOtherUser();

/// The arguments that run `command` as the other user through setpriv, for
/// a program the test starts.
std::vector<std::string> AsOtherUser(const std::vector<std::string>& command);

/// The setpriv program that AsOtherUser's arguments are for.
inline constexpr const char* SetprivProgram = "/usr/bin/setpriv";

/// Gives `path` to the other user (owner and group).
bool GiveToOtherUser(const std::string& path);

}  // namespace mossbright::test
