/*
 * Builds a small certificate authority and four server certificates by running openssl in a
 * scratch directory. The constructor's steps depend on their order: the authority's files come
 * first, then server.key with the first request, then the requests and certificates that reuse
 * that key.
 */
#include "support/http/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mossbright::test {

TestCertificates::TestCertificates() {
    // What `openssl ca` needs to sign: its database, serial and policy.
    WriteFile(dir_.file("ca.cnf"),
              "[ca]\ndefault_ca = test\n"
              "[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
              "default_md = sha256\npolicy = any\ncopy_extensions = copy\n"
              "unique_subject = no\n"
              "[any]\ncommonName = supplied\n");
    WriteFile(dir_.file("index.txt"), "");
    // The serial goes up with each signing: 01 for good.pem, 02 for other.pem, 03 for expired.pem.
    WriteFile(dir_.file("serial"), "01\n");
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string here = "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1";
    const std::string sign = "openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key";
    Run("openssl req -x509 " + key +
        " -keyout ca.key -out ca.pem -days 2 -subj /CN=Mossbright-Test-CA"
        " -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign");
    Run("openssl req " + key + " -keyout server.key -out here.csr " + here);
    Run("openssl req -new -key server.key -out other.csr -subj /CN=other.test"
        " -addext subjectAltName=DNS:other.test");
    Run("openssl req -x509 -key server.key -out self.pem -days 2 " + here);
    // here.csr is signed here and again for expired.pem, which the database accepts because of
    // unique_subject = no; copy_extensions carries the address from the request into the
    // certificate.
    Run(sign + " -in here.csr -out good.pem -days 2");
    Run(sign + " -in other.csr -out other.pem -days 2");
    Run(sign +
        " -in here.csr -out expired.pem -startdate 20200101000000Z -enddate 20200102000000Z");
}

// The cd takes place in the shell that system starts, so the test's own working directory stays as
// it is. A failed assertion returns from Run but not from the constructor, which goes on with its
// next command.
void TestCertificates::Run(const std::string& command) {
    const std::string line = "cd '" + dir_.path() + "' && " + command + " >>openssl.log 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command << "\n"
                                            << ReadFile(dir_.file("openssl.log"));
}

}  // namespace mossbright::test
