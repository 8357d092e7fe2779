#pragma once

#include <array>
#include <ostream>
#include <string>

#include "roster/Network.h"

namespace mossbright {

/// The key file that points the pages at other indicator services without a
/// rebuild: "indicators.conf" in the user's configuration directory, a GLib
/// key file with one group and one key per network, for instance
///
///     [Indicator hosts]
///     ICQ=status.example.net
///     Yahoo=192.0.2.7:8080
///     Odigo=[2001:db8::7]:8080
///
/// A network without a valid key keeps the host this build was configured
/// with.
inline constexpr const char* IndicatorHostsFileName = "indicators.conf";
inline constexpr const char* IndicatorHostsGroup = "Indicator hosts";
/// Each network's key, indexed by Network.
inline constexpr std::array<const char*, NetworkCount> IndicatorHostKeys = {"ICQ", "Yahoo",
                                                                            "Odigo"};

/// The host of each network's indicator service, and where it came from.
struct IndicatorHosts {
    std::array<std::string, NetworkCount> host;  ///< indexed by Network
    std::array<bool, NetworkCount> fromFile{};   ///< false: the build's own
    bool fileRead = false;                       ///< the key file was there and read
    /// Something is at the key file's place: the file read, or one that
    /// could not be read or is no key file.
    bool fileThere = false;
};

/// The hosts this build was configured with (ICQ_INDICATOR_HOST and the
/// others).
IndicatorHosts BuiltInIndicatorHosts();

/// Where the key file is looked for: the user's configuration directory
/// (XDG_CONFIG_HOME, else ~/.config), then "mossbright/indicators.conf".
std::string IndicatorHostsFilePath();

/// The hosts as the key file at `path` gives them. No file there: the
/// built-in hosts, silently. A value that is no indicator host
/// (IsIndicatorHost) is refused with a line on `messages` naming the file,
/// the line and the value, and the network keeps its built-in host; so does
/// every network when the file cannot be read or is no key file, which a
/// line says as well. An unknown group or key gets a line too, so that a
/// misspelt one does not go unseen. The lines are UTF-8, the value with its
/// control characters and invalid bytes escaped.
IndicatorHosts ReadIndicatorHosts(const std::string& path, std::ostream& messages);

/// The hosts the pages use for the whole run: the key file at
/// IndicatorHostsFilePath() read at the first call, its messages on
/// standard error. Later calls give the same hosts, whatever the file says
/// by then: a changed file takes effect at the next start.
const IndicatorHosts& IndicatorHostsInForce();

}  // namespace mossbright
