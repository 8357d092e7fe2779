/*
 * Keeps at most one main-loop timeout, which Restart drops and makes anew when the settings call
 * for one.
 */
#include "platform/gtk/Timer.h"

#include <glibmm/main.h>

namespace mossbright {

Timer::Timer(std::function<void()> onTick) : onTick_(std::move(onTick)) {}

Timer::~Timer() {
    // The timeout's callback captures this, so it must not outlive the object.
    source_.disconnect();
}

void Timer::SetInterval(unsigned milliseconds) {
    interval_ = milliseconds;
    Restart();
}

void Timer::SetEnabled(bool enabled) {
    // Without this return, enabling twice would postpone the pending tick.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Restart();
}

void Timer::Restart() {
    source_.disconnect();
    if (!enabled_ || interval_ == 0) return;
    source_ = Glib::signal_timeout().connect(
        [this] {
            onTick_();
            return true;
        },
        interval_);
}

}  // namespace mossbright
