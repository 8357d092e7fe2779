#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mossbright {

/// The most characters of one run of text (a display name, as the pages are
/// made) that a pane lays out. Laying out costs per character and per break
/// opportunity, and a name typed in the editor or read from a settings file
/// has no length limit: 51 names of 10 000 kana took 2.6 s a page, and a
/// letter with 10 000 combining accents 12 s. No real display name comes
/// near this length; one that passes it is shown cut, ending in "…", both
/// on the screen and in what screen readers read of the line. The page file
/// itself is never changed.
inline constexpr std::size_t MaxLaidOutCharacters = 200;

/// `text` as a pane lays it out: unchanged when it holds at most
/// MaxLaidOutCharacters characters, otherwise its first
/// MaxLaidOutCharacters − 1 characters followed by "…". Text that is not
/// UTF-8 is cut at as many bytes.
std::string BoundedForLayout(std::string_view text);

}  // namespace mossbright
