#pragma once

#include <string>

#include "platform/system/FileFailure.h"

namespace mossbright {

/// The settings file's name; it lives in the program directory.
inline constexpr const char* SettingsFileName = "mb.inf";

/// Fills the Roster from "mb.inf" in `directory`. The roster is not cleared
/// first. Never fails: a missing or unreadable file, or one that ends early,
/// leaves the roster as far as it was read.
void LoadSettings(const std::string& directory);

/// Writes the whole Roster to "mb.inf" in the program directory. The new
/// file replaces the old one atomically: on failure the old file is left
/// untouched, and the outcome's subject is the settings file's path (its
/// detail the file at the end of its links, when that is another).
FileOutcome SaveSettings();

/// As SaveSettings, into "mb.inf" in `directory`.
FileOutcome SaveSettingsIn(const std::string& directory);

}  // namespace mossbright
