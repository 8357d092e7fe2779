#include "support/session/ScreenReader.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "support/Poll.h"

namespace mossbright::test {
namespace {

constexpr const char* Spoken = "SPEECH OUTPUT: '";

/// The utterance of a log line, or empty when the line says nothing.
std::string Utterance(const std::string& line) {
    const std::size_t at = line.find(Spoken);
    if (at == std::string::npos) return {};
    // The utterance, then its voice in braces; an utterance that ends in a
    // line break has its voice on the next line.
    const std::string text = line.substr(at + std::string(Spoken).size());
    static const std::regex voice("'( ?\\{.*)?$");
    std::smatch found;
    return std::regex_search(text, found, voice) ? text.substr(0, found.position(0)) : text;
}

}  // namespace

ScreenReader::ScreenReader(const std::string& profileDir) {
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) {
        throw std::runtime_error("no terminal for the screen reader's log");
    }
    const std::string log = ptsname(terminal_);
    // Lines as written: no carriage return added, nothing echoed.
    const int side = open(log.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    tcgetattr(side, &mode);
    cfmakeraw(&mode);
    tcsetattr(side, TCSANOW, &mode);
    // Orca's launcher refuses to start while another Orca of the same user
    // runs, found with pgrep, even on other buses: tests side by side each
    // have their own, so this one's pgrep finds none.
    const std::string tools = profileDir + "/bin";
    std::filesystem::create_directories(tools);
    {
        std::ofstream pgrep(tools + "/pgrep");
        pgrep << "#!/bin/sh\nexit 1\n";
    }
    std::filesystem::permissions(tools + "/pgrep", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    reader_ = std::thread([this] { Read(); });
    orca_ = std::make_unique<ProgramProcess>(
        "/usr/bin/orca", Environment{{"PATH", tools + ":" + (path ? path : "/usr/bin:/bin")}},
        std::vector<std::string>{"-u", profileDir, "--debug-file", log},
        profileDir + "/orca-output.txt");
    close(side);
    // Its last step before it listens for the desktop's events.
    if (!WaitForLog("ORCA: Starting registry", std::chrono::seconds(60))) {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const std::string& line : lines_) text += line + "\n";
        }
        Stop();
        throw std::runtime_error("the screen reader did not start:\n" + text);
    }
}

ScreenReader::~ScreenReader() {
    Stop();
}

void ScreenReader::Stop() {
    orca_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    reader_.join();
    close(terminal_);
}

void ScreenReader::Read() {
    std::string partial;
    char buffer[4096];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ended_) return;
        }
        pollfd ready{terminal_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0 || !(ready.revents & POLLIN)) continue;
        const ssize_t n = read(terminal_, buffer, sizeof buffer);
        if (n <= 0) continue;
        partial.append(buffer, static_cast<std::size_t>(n));
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
            lines_.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
    }
}

std::vector<std::string> ScreenReader::Said() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> said;
    for (std::size_t k = forgotten_; k < lines_.size(); ++k) {
        const std::string text = Utterance(lines_[k]);
        if (!text.empty()) said.push_back(text);
    }
    return said;
}

bool ScreenReader::WaitToSay(const std::string& text, std::chrono::milliseconds timeout) const {
    return PollUntil(
        [&] {
            for (const std::string& said : Said()) {
                if (said.find(text) != std::string::npos) return true;
            }
            return false;
        },
        timeout);
}

bool ScreenReader::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    return PollUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const std::string& line : lines_) {
                if (line.find(text) != std::string::npos) return true;
            }
            return false;
        },
        timeout);
}

void ScreenReader::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    forgotten_ = lines_.size();
}

std::string ScreenReader::Transcript() const {
    std::string text;
    for (const std::string& said : Said()) text += said + "\n";
    return text;
}

}  // namespace mossbright::test
