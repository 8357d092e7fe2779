#pragma once

#include <string>

#include "support/TestFiles.h"
#include "support/http/TestHttpServer.h"

namespace mossbright::test {

/// A certificate authority of the test's own and server certificates it
/// signed, made by openssl in a scratch directory: what a service's
/// certificate can be wrong in. All share one key; the names are
/// "good" (for 127.0.0.1), "other" (for other.test), "expired" (for
/// 127.0.0.1, in 2020) and "self" (for 127.0.0.1, signed by itself).
class TestCertificates {
  public:
    /// Fails the test when openssl does.
    TestCertificates();

    /// The authority's certificate, a PEM file.
    std::string authority() const { return dir_.file("ca.pem"); }
    /// The files of the server certificate `name`.
    TestHttpServer::Tls Server(const std::string& name) const {
        return {dir_.file(name + ".pem"), dir_.file("server.key")};
    }

  private:
    void Run(const std::string& command);

    ScratchDir dir_;
};

}  // namespace mossbright::test
