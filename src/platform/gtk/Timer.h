#pragma once

#include <sigc++/connection.h>

#include <functional>

namespace mossbright {

/// An invisible timer on the main loop with an interval in milliseconds and
/// an enabled flag. While enabled with a non-zero interval it calls its tick
/// function every interval; with interval 0 it never calls it, even while
/// enabled (no zero-delay source exists then, which would otherwise fire
/// without pause). Enabling it after it was disabled, or giving it an
/// interval while it is enabled, puts the next tick one full interval away.
class Timer {
  public:
    /// A disabled timer with interval 0.
    explicit Timer(std::function<void()> onTick);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Sets the interval; while enabled the count starts again from now.
    void SetInterval(unsigned milliseconds);
    unsigned Interval() const { return interval_; }

    /// Enables or disables the timer. Enabling a disabled timer starts the
    /// count from now; enabling an enabled one changes nothing.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

  private:
    void Restart();

    std::function<void()> onTick_;
    unsigned interval_ = 0;
    bool enabled_ = false;
    sigc::connection source_;
};

}  // namespace mossbright
