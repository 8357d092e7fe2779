#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mossbright {

/// The most characters of one run of text between two tags (a display
/// name, as the pages are made) that a pane parses and lays out. Parsing
/// and laying out cost per character and per break opportunity, and a name
/// typed in the editor or read from a settings file has no length limit:
/// 51 names of 10 000 kana took 2.6 s a page, and a letter with 10 000
/// combining accents 12 s. No real display name comes near this length; one
/// that passes it is shown cut, ending in "…", on the screen and in what
/// screen readers read of the line alike. The page file itself is never
/// changed.
inline constexpr std::size_t MaxRunCharacters = 100;

/// The page `html` (UTF-8) as a pane parses it: every run of text outside
/// the tags that holds more than MaxRunCharacters characters (a character
/// reference such as "&lt;" or "&#9731;" is one, as on the screen; blanks
/// are not counted) keeps its first MaxRunCharacters − 1 and ends in "…".
/// Everything else, and every shorter run, is unchanged.
std::string BoundTextRuns(std::string_view html);

}  // namespace mossbright
