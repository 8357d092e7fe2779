#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramProcess.h"

namespace mossbright::test {

/// Orca, the desktop's screen reader, on the test's session and
/// accessibility buses, with a profile of its own in `profileDir` and no
/// speech engine: what it would say are the "SPEECH OUTPUT:" lines of its
/// debug log. Python buffers a log file and writes it in blocks; the log goes
/// to a terminal instead, which it writes line by line, so that a test can
/// wait for a line to appear. Keys reach it from the X server (XDisplay).
class ScreenReader {
  public:
    /// Starts Orca and waits until it listens to the desktop. Throws
    /// std::runtime_error when it cannot start or does not get that far.
    explicit ScreenReader(const std::string& profileDir);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    /// What it said since the last Forget(), one utterance a line.
    std::vector<std::string> Said() const;
    /// Waits at most `timeout` until it says something that contains `text`
    /// (since the last Forget()); returns whether it did.
    bool WaitToSay(const std::string& text, std::chrono::milliseconds timeout) const;
    /// Waits at most `timeout` until a line of its log contains `text`.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const;
    /// Forgets what it has said so far, so that the next waits look only at
    /// what comes after.
    void Forget();
    /// Said(), a line each, for failure messages.
    std::string Transcript() const;

  private:
    void Read();
    /// Ends Orca and the log's reader.
    void Stop();

    int terminal_ = -1;  ///< the master side of the log's terminal
    std::unique_ptr<ProgramProcess> orca_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;  ///< the log so far
    std::size_t forgotten_ = 0;       ///< lines_ before this are forgotten
    bool ended_ = false;
};

}  // namespace mossbright::test
