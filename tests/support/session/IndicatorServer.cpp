/*
 * Answers each request with one fixed GIF by setting it as the fallback of the inner
 * TestHttpServer, where no path has an answer of its own. That server does the listening,
 * recording and locking. The queries here reduce its request records to address strings and
 * compare those whole. WaitForEach builds on WaitFor, which passes the caller's condition on to
 * the inner server's own wait.
 */
#include "support/session/IndicatorServer.h"

#include <algorithm>

namespace mossbright::test {
namespace {

// A 14 x 14 green dot on a transparent ground, like a lit indicator.
const unsigned char DotGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0e, 0x00, 0x0e, 0x00, 0xf1, 0x00, 0x00, 0x1e, 0x9f,
    0x1e, 0x00, 0x00, 0x00, 0x0c, 0x62, 0x0c, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00,
    0x00, 0x01, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x0e, 0x00, 0x0e, 0x00, 0x00, 0x02, 0x26,
    0x8c, 0x8f, 0x79, 0xc2, 0xad, 0xc1, 0x80, 0x04, 0x02, 0xa4, 0x3a, 0xb3, 0x58, 0xb9, 0x33,
    0x83, 0x75, 0xd3, 0x06, 0x89, 0x1a, 0x68, 0x8e, 0x60, 0x28, 0x92, 0x51, 0x4a, 0x96, 0x66,
    0xbc, 0x6a, 0xf4, 0xd2, 0x7c, 0xcf, 0x6e, 0x14, 0x00, 0x3b};

// The filler is made as the client reads it, so that a padding of many
// megabytes is never held by the server.
Answer Dot(std::size_t padding) {
    Answer answer;
    answer.contentType = "image/gif";
    answer.headers = {{"Cache-Control", "no-cache"}};
    answer.body = IndicatorServer::Picture();
    answer.fillerBytes = padding;
    return answer;
}

std::vector<std::string> Addresses(const std::vector<TestHttpServer::Request>& requests) {
    std::vector<std::string> uris;
    for (const TestHttpServer::Request& request : requests) uris.push_back(request.uri);
    return uris;
}

}  // namespace

IndicatorServer::IndicatorServer() {
    server_.ServeOthers(Dot(0));
}

const std::string& IndicatorServer::Picture() {
    // The length is given because the bytes contain zeros: built from the pointer alone, the
    // string would end after 7 bytes.
    static const std::string picture(reinterpret_cast<const char*>(DotGif), sizeof DotGif);
    return picture;
}

void IndicatorServer::SetAnswerPadding(std::size_t bytes) {
    server_.ServeOthers(Dot(bytes));
}

std::vector<std::string> IndicatorServer::Requests() const {
    return Addresses(server_.Requests());
}

// Addresses must match exactly, query included, so the same path with img=5 and img=6 counts
// separately.
int IndicatorServer::Count(const std::string& uri) const {
    const std::vector<std::string> requests = Requests();
    return int(std::count(requests.begin(), requests.end(), uri));
}

// The condition runs under the server's lock, so it must use the list it is given and not call
// Requests or Count.
bool IndicatorServer::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                              std::chrono::milliseconds timeout) const {
    return server_.WaitFor(
        [&](const std::vector<TestHttpServer::Request>& requests) {
            return done(Addresses(requests));
        },
        timeout);
}

bool IndicatorServer::WaitForEach(const std::vector<std::string>& uris, int times,
                                  std::chrono::milliseconds timeout) const {
    return WaitFor(
        [&](const std::vector<std::string>& requests) {
            // An empty list holds at once, and an address listed twice still needs only `times`
            // requests, not double.
            return std::all_of(uris.begin(), uris.end(), [&](const std::string& uri) {
                return std::count(requests.begin(), requests.end(), uri) >= times;
            });
        },
        timeout);
}

}  // namespace mossbright::test
