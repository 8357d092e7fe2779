/*
 * Moves a process, a command line or a path over to one fixed user and group id.
 */
#include "support/OtherUser.h"

#include <grp.h>
#include <unistd.h>

namespace mossbright::test {

bool BecomeOtherUser() {
    // The user id changes last, because giving up root also gives up the right to change the
    // groups.
    return setgroups(0, nullptr) == 0 && setresgid(OtherUser, OtherUser, OtherUser) == 0 &&
           setresuid(OtherUser, OtherUser, OtherUser) == 0;
}

std::vector<std::string> AsOtherUser(const std::vector<std::string>& command) {
    std::vector<std::string> arguments = {"--reuid=" + std::to_string(OtherUser),
                                          "--regid=" + std::to_string(OtherUser), "--clear-groups",
                                          "--"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

bool GiveToOtherUser(const std::string& path) {
    // A symbolic link is itself given away, not its target.
    return lchown(path.c_str(), OtherUser, OtherUser) == 0;
}

}  // namespace mossbright::test
