#pragma once

#include <array>
#include <cstdint>

namespace mossbright {

/// The three instant-messaging networks, in the fixed order used everywhere:
/// panes and labels from left to right, editor lists, dialog options, the
/// sections of the settings file and the three status pages.
enum Network : std::int16_t {
    ICQ = 0,
    Yahoo = 1,  ///< Yahoo! Japan
    Odigo = 2,
};

inline constexpr int NetworkCount = 3;

/// Every network in order, for range-for loops.
inline constexpr std::array<Network, NetworkCount> AllNetworks = {ICQ, Yahoo, Odigo};

}  // namespace mossbright
