/*
 * Writes an nginx configuration into a scratch directory, runs nginx on it through
 * ForegroundServer and reads the access log back as records. A callback writes the configuration
 * inside ForegroundServer's constructor, once per start attempt, because the ports are chosen anew
 * each time. Requests are observed through access.log, which WaitForRequests polls and AccessLog
 * splits at the tabs that the log format puts between fields.
 */
#include "support/http/NginxServer.h"

#include <sys/stat.h>

#include <sstream>

namespace mossbright::test {

namespace {

// Fields are separated by a tab, which no logged value holds (nginx
// escapes control characters in variables).
constexpr char Format[] =
    "$connection\\t$request_uri\\t$status\\t$http_user_agent\\t$http_cache_control\\t$http_pragma";

}  // namespace

NginxServer::NginxServer(const std::string& locations, int servers) {
    mkdir(root().c_str(), 0755);
    const std::string dir = dir_.path();
    server_ = std::make_unique<ForegroundServer>(
        servers,
        [&](const std::vector<int>& ports) -> std::vector<std::string> {
            std::ostringstream conf;
            // One process as the test's user: workers of their own would
            // change to another user, who could not read the scratch
            // directory.
            conf << "master_process off;\n"
                 << "error_log " << dir << "/error.log notice;\n"
                 << "pid " << dir << "/nginx.pid;\n"
                 << "events { worker_connections 1024; }\n"
                 << "http {\n"
                 << "    log_format test \"" << Format << "\";\n"
                 << "    access_log " << dir << "/access.log test;\n";
            // Unset, these would be the directories built into nginx, outside the scratch
            // directory.
            for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
                conf << "    " << temp << "_temp_path " << dir << "/" << temp << ";\n";
            }
            conf << "    keepalive_timeout 300s;\n"
                 << "    keepalive_requests 100000;\n"
                 << "    types { image/gif gif; image/png png; }\n";
            for (const int port : ports) {
                conf << "    server {\n"
                     << "        listen 127.0.0.1:" << port << ";\n"
                     << "        root " << root() << ";\n"
                     << locations << "\n"
                     << "    }\n";
            }
            conf << "}\n";
            WriteFile(dir + "/nginx.conf", conf.str());
            // -e sends what nginx logs before it has read the configuration to the same file that
            // is watched for readiness.
            return {"/usr/sbin/nginx",   "-p", dir,          "-e", dir + "/error.log", "-c",
                    dir + "/nginx.conf", "-g", "daemon off;"};
        },
        // Logged once its ports are bound.
        dir + "/error.log", "getrlimit(RLIMIT_NOFILE)");
}

// at() throws std::out_of_range for an index past the last port, and for index 0 too when nginx
// did not start, as ports() is then empty.
std::string NginxServer::Url(const std::string& path, int server) const {
    return "http://127.0.0.1:" + std::to_string(server_->ports().at(server)) + path;
}

std::vector<NginxServer::Logged> NginxServer::AccessLog() const {
    std::vector<Logged> logged;
    for (const std::string& line : ReadLines(dir_.file("access.log"))) {
        std::vector<std::string> fields;
        std::istringstream text(line);
        for (std::string field; std::getline(text, field, '\t');) fields.push_back(field);
        // Pads a short line with empty fields so that the indexing below stays in range; a missing
        // status then becomes 0 through atoi.
        fields.resize(6);
        logged.push_back(
            {fields[0], fields[1], std::atoi(fields[2].c_str()), fields[3], fields[4], fields[5]});
    }
    return logged;
}

// nginx logs a request when it has finished, so one still being answered is not counted yet.
bool NginxServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitForLines(
        dir_.file("access.log"),
        [&](const std::vector<std::string>& lines) { return lines.size() >= count; }, timeout);
}

}  // namespace mossbright::test
