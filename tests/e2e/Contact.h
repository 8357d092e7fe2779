#pragma once

#include <string>

#include "roster/Network.h"

namespace mossbright::test {

/// A contact of the roster, as a test enters it.
struct Contact {
    Network network;
    std::string id;
    std::string name;
};

}  // namespace mossbright::test
