#pragma once

#include <string>

#include "roster/FileResult.h"

namespace mossbright {

/// The settings file's name; it lives in the program directory.
inline constexpr const char* SettingsFileName = "mb.inf";

/// Fills the Roster from "mb.inf" in `directory`. The roster is not cleared
/// first. Never fails: a missing or unreadable file, or one that ends early,
/// leaves the roster as far as it was read.
void LoadSettings(const std::string& directory);

/// Writes the whole Roster to "mb.inf" in the program directory. The new
/// file replaces the old one atomically: on failure the old file is left
/// untouched and the result names the path and the reason.
FileResult SaveSettings();

/// As SaveSettings, into "mb.inf" in `directory`.
FileResult SaveSettingsIn(const std::string& directory);

}  // namespace mossbright
