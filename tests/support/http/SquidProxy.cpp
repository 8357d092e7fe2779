/*
 * Runs squid through ForegroundServer with a configuration, logs and an optional password file in
 * a scratch directory. The directory is handed to squid's user and the password file is made
 * before the start, since squid writes its logs there and its login helper reads the passwords
 * there. The ready text is looked for in cache.log, while AccessLog and WaitForRequests read
 * access.log.
 */
#include "support/http/SquidProxy.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <sstream>

namespace mossbright::test {

namespace {

// Squid started as root runs as its build's user (Debian's "proxy"), which
// must be able to write its logs.
void GiveToSquid(const std::string& path) {
    if (geteuid() != 0) return;
    const passwd* user = getpwnam("proxy");
    if (user && chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
        ADD_FAILURE() << "cannot hand " << path << " to squid's user";
    }
}

// The password file basic_ncsa_auth reads: "user:crypt" lines; the hash is
// made by openssl (MD5-based crypt, which the helper knows).
void WritePasswords(const std::string& path, const SquidProxy::Login& login) {
    // The password goes in through stdin, so it needs no shell quoting.
    const std::string command = "openssl passwd -apr1 -stdin";
    FILE* pipe = popen((command + " > '" + path + ".hash'").c_str(), "w");
    ASSERT_TRUE(pipe);
    fputs(login.password.c_str(), pipe);
    // pclose waits for openssl to end, so the hash file is complete before it is read.
    ASSERT_EQ(pclose(pipe), 0) << command;
    std::string hash = ReadFile(path + ".hash");
    while (!hash.empty() && hash.back() == '\n') hash.pop_back();
    WriteFile(path, login.user + ":" + hash + "\n");
}

}  // namespace

SquidProxy::SquidProxy(std::optional<Login> login) {
    const std::string dir = dir_.path();
    GiveToSquid(dir);
    if (login) WritePasswords(dir + "/passwords", *login);
    server_ = std::make_unique<ForegroundServer>(
        1,
        [&](const std::vector<int>& ports) -> std::vector<std::string> {
            std::ostringstream conf;
            // shutdown_lifetime 0 lets squid drop its clients at once on SIGTERM; its default wait
            // is longer than the 10 seconds ForegroundServer's destructor gives it.
            conf << "http_port 127.0.0.1:" << ports[0] << "\n"
                 << "visible_hostname squid.test\n"
                 << "pid_filename " << dir << "/squid.pid\n"
                 << "access_log stdio:" << dir << "/access.log\n"
                 << "cache_log " << dir << "/cache.log\n"
                 << "cache_store_log none\n"
                 << "pinger_enable off\n"
                 << "shutdown_lifetime 0 seconds\n";
            if (login) {
                // squid tries the http_access rules in order and the first match decides, so "deny
                // all" has to come after the rule for known users.
                conf << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << dir
                     << "/passwords\n"
                     << "acl known proxy_auth REQUIRED\n"
                     << "http_access allow known\n"
                     << "http_access deny all\n";
            } else {
                conf << "http_access allow all\n";
            }
            WriteFile(dir + "/squid.conf", conf.str());
            // -N keeps squid from going into the background, so the process that is watched and
            // signalled is squid itself.
            return {"/usr/sbin/squid", "-N", "-f", dir + "/squid.conf"};
        },
        dir + "/cache.log", "Accepting HTTP Socket connections");
}

std::vector<std::string> SquidProxy::AccessLog() const {
    return ReadLines(dir_.file("access.log"));
}

bool SquidProxy::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitForLines(
        dir_.file("access.log"),
        [&](const std::vector<std::string>& lines) { return lines.size() >= count; }, timeout);
}

}  // namespace mossbright::test
