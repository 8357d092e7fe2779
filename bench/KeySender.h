#pragma once

#include <sys/types.h>

#include <string>

typedef struct _XDisplay Display;

namespace mossbright::bench {

/// Types keys into a program's window through the XTEST extension, as a
/// user at the keyboard would: no hook in the program is needed.
class KeySender {
  public:
    KeySender();  ///< opens $DISPLAY; throws when it cannot
    ~KeySender();
    KeySender(const KeySender&) = delete;
    KeySender& operator=(const KeySender&) = delete;

    /// Gives the input focus to the viewable top-level window whose
    /// _NET_WM_PID is `pid`. Returns false when there is none (yet).
    bool Focus(pid_t pid);

    /// Presses Alt+V, which opens the View menu of the main window (and of
    /// the baseline).
    void OpenViewMenu();
    /// Presses R: in the open View menu, "今すぐ更新(&R)".
    void PressR();

  private:
    void Tap(unsigned long keysym);

    Display* display_;
};

}  // namespace mossbright::bench
