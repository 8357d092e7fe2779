// Runs the test kit's indicator server on its own, for what needs the panes
// filled outside a test (scripts/screenshots.sh): prints the proxy address
// for http_proxy on one line, then answers until its standard input closes.
#include <iostream>
#include <string>

#include "support/session/IndicatorServer.h"

int main() {
    mossbright::test::IndicatorServer server;
    std::cout << server.ProxyUrl() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
