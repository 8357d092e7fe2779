/*
 * Exercises image fetching against a local HTTP server: what a URL yields, how much of an answer
 * is read, what a request carries, and when callbacks run. The fixture unsets the proxy variables
 * and fills a fresh server with canned answers, one path for each situation. Tests then make an
 * ImageSession, fetch through ImageRequests, and compare the outcome with what the server itself
 * counted. Results arrive through the main loop, so a test has to run it, by RunUntil or FetchOne,
 * before looking at them. Environment variables are set before the session is made and stay set
 * while it lives.
 */
#include "browser/ImageFetcher.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "TestImages.h"
#include "browser/GRef.h"
#include "support/MainLoop.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestHttpServer.h"

namespace mossbright {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::ScopedEnv;
using test::TestHttpServer;

// Runs the default main context until `done` holds or, as a safety net for a
// broken build, `limit` has passed. Returns whether it holds.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return test::RunMainLoopUntil(done, limit);
}

// Makes a fetch look synchronous by running the main loop until the callback has stored its
// outcome. Along the way it checks for its callers that the callback is given the URL unchanged,
// does not run twice, and leaves nothing outstanding.
ImageOutcome FetchOne(ImageSession& session, const std::string& url) {
    ImageRequests requests(session);
    std::optional<ImageOutcome> outcome;
    requests.Fetch(url, [&](const std::string& fetched, const ImageOutcome& got) {
        EXPECT_EQ(fetched, url);
        EXPECT_FALSE(outcome) << "done ran twice";
        outcome = got;
    });
    EXPECT_TRUE(RunUntil([&] { return outcome.has_value(); })) << url;
    EXPECT_EQ(requests.outstanding(), 0u);
    // If the limit passed with no callback, a Network failure reading "no outcome" stands in, so
    // the caller's own checks still run rather than reading an empty optional.
    return outcome.value_or(
        ImageOutcome{nullptr, FetchOutcome::Failure(FetchFailure::Network, 0, "no outcome")});
}

Answer Image(std::string bytes, const char* type = "image/png") {
    Answer answer;
    answer.contentType = type;
    answer.body = std::move(bytes);
    return answer;
}

// The location goes into the header as given, so a caller can pass a path, a whole address, or
// something that is not a usable address at all.
Answer RedirectTo(const std::string& location) {
    Answer answer;
    answer.status = 302;
    answer.contentType = "text/html";
    answer.headers = {{"Location", location}};
    // A body, as servers send, which must be read for the connection to be
    // kept.
    answer.body = "<html><body>Moved</body></html>";
    return answer;
}

// Writes the bytes into a converter stream, which compresses them and passes the result on to a
// memory stream.
std::string Gzipped(const std::string& bytes) {
    const GObjectRef<GZlibCompressor> gzip(
        g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1));
    const GObjectRef<GOutputStream> memory(g_memory_output_stream_new_resizable());
    const GObjectRef<GOutputStream> packer(
        g_converter_output_stream_new(memory.get(), G_CONVERTER(gzip.get())));
    EXPECT_TRUE(g_output_stream_write_all(packer.get(), bytes.data(), bytes.size(), nullptr,
                                          nullptr, nullptr));
    // Closing flushes what the compressor still holds and writes the gzip trailer. Without it the
    // memory stream would hold an incomplete body.
    EXPECT_TRUE(g_output_stream_close(packer.get(), nullptr, nullptr));
    auto* written = G_MEMORY_OUTPUT_STREAM(memory.get());
    // The data size counts the bytes written, not the larger buffer allocated for them. The string
    // copies them before the streams are released on return.
    return std::string(static_cast<const char*>(g_memory_output_stream_get_data(written)),
                       g_memory_output_stream_get_data_size(written));
}

// Every test makes its own proxy environment: none unless it sets one.
class ImageFetcherTest : public ::testing::Test {
  protected:
    // Sets up the answers for each test anew, as the framework builds a fixture object per test. A
    // path that is not served here, such as /missing.gif, is expected to give a 404.
    ImageFetcherTest() {
        server_.Serve("/dot.png", Image(test::SavedImage("png", 14, 14)));
        server_.Serve("/dot.jpg", Image(test::SavedImage("jpeg", 14, 14), "image/jpeg"));
        // The last argument tells the moving picture from the still ones: the outcome cases expect
        // 3 to give an animated picture and 1 a still one.
        server_.Serve("/blink.gif", Image(test::Gif(14, 14, 3), "image/gif"));
        Answer cacheable = Image(test::Gif(14, 14, 1), "image/gif");
        // Everything here invites a client to remember something: an hour of freshness, a tag to
        // revalidate with, and a cookie. Other tests check that none of it has an effect on later
        // requests.
        cacheable.headers = {{"Cache-Control", "max-age=3600"},
                             {"ETag", "\"dot-1\""},
                             {"Set-Cookie", "seen=1; Max-Age=3600"}};
        server_.Serve("/cacheable.gif", cacheable);
        server_.Serve("/broken.png", Answer{500, "text/plain", {}, "oops"});
        server_.Serve(
            "/picture.svg",
            Image("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14\" height=\"14\"/>",
                  "image/svg+xml"));
        server_.Serve("/picture.bmp", Image(test::SavedImage("bmp", 14, 14), "image/bmp"));
        // HTML labelled as a GIF. It is expected to be refused as not an image, so the declared
        // type alone must not be believed.
        server_.Serve("/page.html", Image("<html><body>Moved</body></html>", "image/gif"));
        Answer huge = Image(test::Gif(14, 14, 1), "image/gif");
        // 50 << 20 is 52,428,800 bytes, well above the 16,777,216 that the tests accept as sent
        // before the client hangs up.
        huge.fillerBytes = 50 << 20;
        server_.Serve("/huge.gif", huge);
        Answer cut = Image(test::SavedImage("png", 64, 64));
        cut.delivery = Answer::Delivery::Cut;
        server_.Serve("/cut.png", cut);
        // The sides claimed come to 100 million pixels. The expected failure is the same "too
        // large" that an overlong body gives.
        server_.Serve("/claims-huge.png", Image(test::PngClaiming(10000, 10000)));
        // Builds a chain in which /hopN takes N redirects to reach the picture: /hop2 leads to
        // /hop1, and that to /dot.png. Thus /hop5 and /hop6 lie on either side of the limit.
        for (int hop = 1; hop <= 6; ++hop) {
            server_.Serve("/hop" + std::to_string(hop),
                          RedirectTo(hop == 1 ? "/dot.png" : "/hop" + std::to_string(hop - 1)));
        }
        // Points at itself by its whole address, while the hops above use bare paths, so both
        // forms of Location get followed.
        server_.Serve("/loop", RedirectTo(server_.Url("/loop")));
        Answer bigRedirect = RedirectTo("/dot.png");
        // 307,200 bytes, a far longer redirect body than the usual one, yet still expected to be
        // read to its end so that the connection can be reused.
        bigRedirect.body = std::string(300 << 10, 'm');
        server_.Serve("/big-redirect", bigRedirect);
        Answer hugeError{500, "text/html", {}, "oops"};
        hugeError.fillerBytes = 50 << 20;
        server_.Serve("/huge-error", hugeError);
        server_.Serve("/to-file", RedirectTo("file:///etc/passwd"));
        server_.Serve("/to-ftp", RedirectTo("ftp://127.0.0.1/dot.png"));
        // The scheme is right but there is no host, so checking the scheme alone would let this
        // one through.
        server_.Serve("/to-nowhere", RedirectTo("http://"));
        Answer silent;
        // This answer never comes, which keeps a request in progress for as long as the timeout
        // and cancellation tests need it.
        silent.delivery = Answer::Delivery::Never;
        server_.Serve("/silent", silent);
        Answer dripping = Image(test::SavedImage("png", 14, 14));
        dripping.delivery = Answer::Delivery::Dripped;
        // The 50 ms delay is shorter than the 300 ms limit of the timeout test. That fetch must
        // still time out, so the limit has to cover the whole fetch and not just a silence.
        dripping.delayMs = 50;
        server_.Serve("/drip.png", dripping);
        Answer slow = Image(test::SavedImage("png", 14, 14));
        slow.delivery = Answer::Delivery::Late;
        // Holding each answer back for 300 ms makes requests overlap, which lets the server see
        // how many connections are in use together.
        slow.delayMs = 300;
        server_.Serve("/slow.png", slow);
        server_.Serve("/unchanged.gif", Answer{304, "image/gif", {}, ""});
        server_.Serve(
            "/login.gif",
            Answer{407, "text/html", {{"Proxy-Authenticate", "Basic realm=\"x\""}}, "log in"});
        // A valid picture once unpacked, so its refusal shows that the encoding itself is the
        // reason and not damaged contents.
        Answer packed = Image(Gzipped(test::SavedImage("png", 14, 14)));
        packed.headers = {{"Content-Encoding", "gzip"}};
        server_.Serve("/packed.png", packed);
        // The body is plain filler, not Brotli data. The header has to be enough for the refusal,
        // with no attempt at decoding.
        Answer brotli = Image(std::string(1000, 'x'));
        brotli.headers = {{"Content-Encoding", "br"}};
        server_.Serve("/brotli.png", brotli);
        Answer odd = Image(std::string(1000, 'x'));
        // The name contains a control character, and the expected text is then "encoded body"
        // without the name. The hex escape ends at the y because that is not a hex digit; a letter
        // from a to f there would become part of it.
        odd.headers = {{"Content-Encoding", "x\x01y"}};
        server_.Serve("/odd.png", odd);
    }

    // Declared before the server, so the proxy variables are out of the way before it starts and
    // stay so until after it is destroyed.
    std::vector<std::unique_ptr<ScopedEnv>> env_ = NoProxy();
    TestHttpServer server_;

  private:
    // Covers both spellings of each variable, since the proxy tests use either one and a value
    // inherited from the developer's shell would send fetches elsewhere.
    static std::vector<std::unique_ptr<ScopedEnv>> NoProxy() {
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
            env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        }
        return env;
    }
};

// One path and the outcome expected from it. The text is compared whole and is empty for a
// success; the animated flag is looked at only when a picture is expected.
struct OutcomeCase {
    const char* name;
    const char* path;
    FetchFailure failure;
    const char* text;
    bool animated = false;
};

class FetchOutcomeTest : public ImageFetcherTest,
                         public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(FetchOutcomeTest, IsThePictureOrTheReason) {
    ImageSession session;
    const ImageOutcome outcome = FetchOne(session, server_.Url(GetParam().path));
    EXPECT_EQ(outcome.failure.kind(), GetParam().failure);
    EXPECT_EQ(outcome.failure.Text(), GetParam().text);
    // A failure must come without a picture and a success with one, so callers can rely on either
    // to tell them apart.
    if (!outcome.failure.ok()) {
        EXPECT_FALSE(outcome.picture);
    } else {
        ASSERT_TRUE(outcome.picture);
        EXPECT_EQ(outcome.picture->width(), 14);
        EXPECT_EQ(outcome.picture->animated(), GetParam().animated);
    }
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters and digits. FiveRedirects and SixRedirects pin the limit from both sides: five
// are followed, the sixth fails.
INSTANTIATE_TEST_SUITE_P(
    Answers, FetchOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Png", "/dot.png", FetchFailure::Ok, ""},
        OutcomeCase{"Jpeg", "/dot.jpg", FetchFailure::Ok, ""},
        OutcomeCase{"AnimatedGif", "/blink.gif", FetchFailure::Ok, "", true},
        OutcomeCase{"Cacheable", "/cacheable.gif", FetchFailure::Ok, ""},
        OutcomeCase{"NotFound", "/missing.gif", FetchFailure::HttpStatus, "HTTP 404 Not Found"},
        OutcomeCase{"ServerError", "/broken.png", FetchFailure::HttpStatus,
                    "HTTP 500 Internal Server Error"},
        OutcomeCase{"NotModified", "/unchanged.gif", FetchFailure::NotModified,
                    "HTTP 304 Not Modified"},
        OutcomeCase{"ProxyWantsALogin", "/login.gif", FetchFailure::ProxyAuthRequired,
                    "HTTP 407 Proxy Authentication Required"},
        OutcomeCase{"Gzipped", "/packed.png", FetchFailure::EncodedBody, "encoded as gzip"},
        OutcomeCase{"Brotli", "/brotli.png", FetchFailure::EncodedBody, "encoded as br"},
        OutcomeCase{"OddEncoding", "/odd.png", FetchFailure::EncodedBody, "encoded body"},
        OutcomeCase{"Svg", "/picture.svg", FetchFailure::NotAnImage, "not an image"},
        OutcomeCase{"Bmp", "/picture.bmp", FetchFailure::NotAnImage, "not an image"},
        OutcomeCase{"Html", "/page.html", FetchFailure::NotAnImage, "not an image"},
        OutcomeCase{"Huge", "/huge.gif", FetchFailure::TooLarge, "too large"},
        OutcomeCase{"Truncated", "/cut.png", FetchFailure::Truncated, "truncated"},
        OutcomeCase{"ClaimsHugeSides", "/claims-huge.png", FetchFailure::TooLarge, "too large"},
        OutcomeCase{"FiveRedirects", "/hop5", FetchFailure::Ok, ""},
        OutcomeCase{"SixRedirects", "/hop6", FetchFailure::TooManyRedirects, "too many redirects"},
        OutcomeCase{"RedirectLoop", "/loop", FetchFailure::TooManyRedirects, "too many redirects"},
        OutcomeCase{"RedirectToAFile", "/to-file", FetchFailure::RedirectNotHttp,
                    "redirect to a non-HTTP address"},
        OutcomeCase{"RedirectToFtp", "/to-ftp", FetchFailure::RedirectNotHttp,
                    "redirect to a non-HTTP address"},
        OutcomeCase{"RedirectToNoHost", "/to-nowhere", FetchFailure::RedirectNotHttp,
                    "redirect to a non-HTTP address"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ImageFetcherTest, AHugeAnswerIsStoppedAtTheCap) {
    ImageSession session;
    EXPECT_EQ(FetchOne(session, server_.Url("/huge.gif")).failure.kind(), FetchFailure::TooLarge);
    // The outcome can arrive before the server notices the closed connection, so the loop runs on
    // for up to three seconds until it does.
    ASSERT_TRUE(RunUntil([&] { return server_.Abandoned() == 1; }, 3s)) << server_.FillerSent();
    // What the kernel's socket buffers took, not the 50 MB.
    EXPECT_LT(server_.FillerSent(), std::size_t(16) << 20);
}

TEST_F(ImageFetcherTest, EveryFetchAsksTheServiceAndKeepsNothing) {
    test::ScratchDir home;
    // All three variables point into one scratch directory and are set before the session exists,
    // so that anything it stored there would be found below.
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv cache("XDG_CACHE_HOME", home.file("cache"));
    ScopedEnv data("XDG_DATA_HOME", home.file("data"));
    ImageSession session;
    // The first round could fill a cache and the later ones be answered from it. Three requests at
    // the server show that none was.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(FetchOne(session, server_.Url("/cacheable.gif")).failure.ok());
    }
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.headers.count("Cookie"), 0u);
        EXPECT_EQ(request.headers.count("If-None-Match"), 0u);
    }
    GDir* dir = g_dir_open(home.path().c_str(), 0, nullptr);
    ASSERT_TRUE(dir);
    // GLib leaves out the entries for the directory itself and its parent, so null means empty.
    // Even an unused cache directory would count as something stored.
    EXPECT_EQ(g_dir_read_name(dir), nullptr) << "something was stored in the home directory";
    g_dir_close(dir);
}

TEST_F(ImageFetcherTest, EveryRequestAsksPastTheCachesAndNamesTheProgram) {
    ImageSession session;
    ASSERT_TRUE(FetchOne(session, server_.Url("/cacheable.gif")).failure.ok());
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto header = [&](const char* name) {
        const auto found = requests[0].headers.find(name);
        // A missing header reads as "(none)", which keeps it distinct from one that was sent with
        // an empty value.
        return found == requests[0].headers.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(header("Cache-Control"), "no-cache");
    EXPECT_EQ(header("Pragma"), "no-cache");
    EXPECT_EQ(header("User-Agent"), std::string("Mossbright/") + CONFIGURED_VERSION);
    EXPECT_EQ(header("Accept-Encoding"), "identity");
    EXPECT_EQ(header("Accept-Language"), "(none)");
}

TEST_F(ImageFetcherTest, RedirectsAndErrorsKeepTheirConnection) {
    ImageSession session;
    const std::vector<std::pair<const char*, FetchFailure>> fetches = {
        {"/hop2", FetchFailure::Ok},
        {"/missing.gif", FetchFailure::HttpStatus},
        {"/broken.png", FetchFailure::HttpStatus},
        {"/big-redirect", FetchFailure::Ok},
        {"/unchanged.gif", FetchFailure::NotModified},
        {"/hop1", FetchFailure::Ok}};
    for (const auto& [path, kind] : fetches) {
        EXPECT_EQ(FetchOne(session, server_.Url(path)).failure.kind(), kind) << path;
    }
    // Redirects add requests of their own: /hop2 makes 3, the two errors 1 each, /big-redirect 2,
    // /unchanged.gif 1 and /hop1 2, which gives 10. One connection for all of them requires each
    // body to have been read to its end before the next request.
    EXPECT_EQ(server_.Requests().size(), 10u);
    EXPECT_EQ(server_.Connections(), 1);
}

TEST_F(ImageFetcherTest, AnErrorsBodyIsReadNoFurtherThanTheCap) {
    ImageSession session;
    // The status decides the outcome here: although the body is as oversized as the huge
    // picture's, the reason stays the HTTP error and not "too large".
    EXPECT_EQ(FetchOne(session, server_.Url("/huge-error")).failure.Text(),
              "HTTP 500 Internal Server Error");
    ASSERT_TRUE(RunUntil([&] { return server_.Abandoned() == 1; }, 3s)) << server_.FillerSent();
    EXPECT_LT(server_.FillerSent(), std::size_t(16) << 20);
}

TEST_F(ImageFetcherTest, AnImageGetsItsTimeAndNoMore) {
    FetchLimits limits;
    limits.timeoutMs = 300;
    ImageSession session(limits);
    // One server answer never starts and the other comes slowly, so the limit is tried both while
    // waiting for an answer and while receiving one.
    for (const char* path : {"/silent", "/drip.png"}) {
        EXPECT_EQ(FetchOne(session, server_.Url(path)).failure.kind(), FetchFailure::TimedOut)
            << path;
    }
    // Neither connection is left open.
    EXPECT_TRUE(RunUntil([&] { return server_.Abandoned() == 2; }));
}

TEST_F(ImageFetcherTest, ARefusedConnectionSaysSo) {
    // A port the kernel gave us, bound and never listening: held for the
    // whole test, so nobody else can take it, and every connection to it is
    // refused.
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    // Zeroed, so the port is 0, which asks the kernel to pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), size), 0);
    // Reads back the port that was picked. The size is both input and output here, which is why it
    // is a variable.
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/dot.png";
    ImageSession session;
    EXPECT_EQ(FetchOne(session, url).failure.kind(), FetchFailure::ConnectionRefused);
    close(held);
}

// Unusable addresses fail as NotHttp, distinct from RedirectNotHttp for the same kinds reached
// through a redirect. The failure must also come from the main loop, so a caller may finish its
// own bookkeeping after Fetch before the callback runs.
TEST_F(ImageFetcherTest, OnlyHttpAddressesAreFetchedAndTheyFailLater) {
    ImageSession session;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/dot.png",
                            "data:image/gif,GIF89a", "no address at all", "http://"}) {
        ImageRequests requests(session);
        bool done = false;
        requests.Fetch(url, [&](const std::string&, const ImageOutcome& outcome) {
            EXPECT_EQ(outcome.failure.kind(), FetchFailure::NotHttp) << url;
            done = true;
        });
        EXPECT_FALSE(done) << "done ran inside Fetch";
        // Even a fetch that is bound to fail counts as outstanding until its callback has been
        // delivered.
        EXPECT_EQ(requests.outstanding(), 1u);
        EXPECT_TRUE(RunUntil([&] { return done; })) << url;
    }
}

TEST_F(ImageFetcherTest, DestroyingTheRequestsCancelsThemQuietly) {
    ImageSession session;
    int calls = 0;
    auto requests = std::make_unique<ImageRequests>(session);
    for (int i = 0; i < 3; ++i) {
        requests->Fetch(server_.Url("/silent"),
                        [&](const std::string&, const ImageOutcome&) { ++calls; });
    }
    // Waits until the server has all three requests, so that destroying them ends connections in
    // use and not ones still being set up.
    ASSERT_TRUE(RunUntil([&] { return server_.Count("/silent") == 3; }));
    // This fourth one fails without a server, and its callback is due from the main loop. The loop
    // does not run before the reset, so a pending failure is cancelled too.
    requests->Fetch("ftp://127.0.0.1/x", [&](const std::string&, const ImageOutcome&) { ++calls; });
    requests.reset();
    EXPECT_TRUE(RunUntil([&] { return server_.Abandoned() == 3; }))
        << "the server saw " << server_.Abandoned() << " connections close";
    // Requests of the same kinds made after it are answered only once what
    // the cancelled ones left in the main loop had its chance to run.
    ImageRequests later(session);
    int answered = 0;
    for (const std::string& url : {server_.Url("/dot.png"), std::string("ftp://127.0.0.1/y")}) {
        later.Fetch(url, [&](const std::string&, const ImageOutcome&) { ++answered; });
    }
    ASSERT_TRUE(RunUntil([&] { return answered == 2; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(ImageFetcherTest, CancelEndsTheOutstandingAndLeavesTheRequestsUsable) {
    ImageSession session;
    ImageRequests requests(session);
    int cancelled = 0;
    requests.Fetch(server_.Url("/silent"),
                   [&](const std::string&, const ImageOutcome&) { ++cancelled; });
    ASSERT_TRUE(RunUntil([&] { return server_.Count("/silent") == 1; }));
    // The request has reached the server by now. Cancelling drops the count to zero at once,
    // without waiting for the loop, and the same object then has to serve another fetch.
    requests.Cancel();
    EXPECT_EQ(requests.outstanding(), 0u);
    std::optional<ImageOutcome> later;
    requests.Fetch(server_.Url("/dot.png"),
                   [&](const std::string&, const ImageOutcome& outcome) { later = outcome; });
    ASSERT_TRUE(RunUntil([&] { return later.has_value() && server_.Abandoned() == 1; }));
    EXPECT_TRUE(later->failure.ok());
    EXPECT_EQ(cancelled, 0);
}

TEST_F(ImageFetcherTest, ADoneThatDestroysItsRequestsEndsThemAll) {
    ImageSession session;
    auto requests = std::make_unique<ImageRequests>(session);
    int calls = 0;
    requests->Fetch(server_.Url("/dot.png"), [&](const std::string&, const ImageOutcome&) {
        // Counting comes before the reset because destroying the requests may take this callback
        // with it; nothing it captured is touched afterwards.
        ++calls;
        requests.reset();
    });
    requests->Fetch(server_.Url("/silent"),
                    [&](const std::string&, const ImageOutcome&) { ++calls; });
    // The silent fetch is still open when the first callback destroys the object, so its
    // connection must close and its callback must never add a second call.
    ASSERT_TRUE(RunUntil([&] { return !requests && server_.Abandoned() == 1; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(ImageFetcherTest, AtMostSixConnectionsPerHost) {
    ImageSession session;
    ImageRequests requests(session);
    int pictures = 0;
    const auto count = [&](const std::string&, const ImageOutcome& outcome) {
        pictures += outcome.picture != nullptr;
    };
    // A different query on each address keeps the twenty apart. Six at a time they need four
    // rounds, 6 + 6 + 6 + 2, or about 1.2 seconds at 300 ms each, well within the limit.
    for (int i = 0; i < 20; ++i)
        requests.Fetch(server_.Url("/slow.png?" + std::to_string(i)), count);
    ASSERT_TRUE(RunUntil([&] { return requests.outstanding() == 0; }));
    EXPECT_EQ(pictures, 20);
    // Each answer waits, so the first six are all in progress together.
    EXPECT_EQ(server_.MostAtOnce(), 6);
}

// LeakSanitizer's scan at the end of a process trips over the thread-local
// storage of the threads that GnuTLS (a module GIO loads) ran in, so the
// https fetches run in a child that ends without that scan.
TEST(ImageFetcherTlsTest, ACertificateIsRefusedForWhatIsWrongWithIt) {
    const test::TestCertificates certificates;
    // The child hands back its findings as text and the parent compares them with an empty string,
    // so a failure shows each mismatch in one message.
    const std::string wrong = test::CheckInChild([&] {
        struct Case {
            const char* certificate;
            bool ownAuthority;
            FetchFailure failure;
            const char* text;
        };
        std::string wrong;
        // The same good certificate appears with and without the test's own authority, so only the
        // trust differs between those two. The remaining cases keep the authority and vary the
        // certificate.
        for (const Case& check : {
                 Case{"good", true, FetchFailure::Ok, ""},
                 // The system's authorities, which never signed the test's.
                 Case{"good", false, FetchFailure::CertificateUntrusted, "certificate not trusted"},
                 Case{"self", true, FetchFailure::CertificateUntrusted, "certificate not trusted"},
                 Case{"other", true, FetchFailure::CertificateOtherHost,
                      "certificate for another host"},
                 Case{"expired", true, FetchFailure::CertificateExpired, "certificate expired"},
             }) {
            TestHttpServer secure(certificates.Server(check.certificate));
            secure.Serve("/dot.png", Image(test::SavedImage("png", 14, 14)));
            ImageSession session({}, check.ownAuthority ? certificates.authority() : "");
            const ImageOutcome outcome = FetchOne(session, secure.Url("/dot.png"));
            if (outcome.failure.kind() != check.failure || outcome.failure.Text() != check.text ||
                (outcome.picture != nullptr) != (check.failure == FetchFailure::Ok)) {
                wrong += std::string(check.certificate) + (check.ownAuthority ? "" : " (system)") +
                         ": \"" + outcome.failure.Text() + "\", not \"" + check.text + "\"\n";
            }
        }
        return wrong;
    });
    EXPECT_EQ(wrong, "");
}

// Holds the names of the variables as well as the exemption, so that a case can choose small
// letters or capitals for either one.
struct ProxyCase {
    const char* name;
    const char* proxyVariable;
    const char* noProxyVariable;
    const char* noProxy;
    bool viaProxy;
};

class ProxyTest : public ImageFetcherTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyTest, IsHonouredAsBrowsersDo) {
    TestHttpServer proxy;
    // Set before the session is made, on top of the fixture's cleared variables, and in force
    // until the test ends.
    const ScopedEnv proxyEnv(GetParam().proxyVariable, proxy.ProxyUrl());
    const ScopedEnv noProxyEnv(GetParam().noProxyVariable, GetParam().noProxy);
    ImageSession session;
    const std::string url = server_.Url("/dot.png?icq=101");
    // The outcome is ignored because the proxy has no answers set up. What matters is which of the
    // two servers was asked.
    FetchOne(session, url);
    TestHttpServer& reached = GetParam().viaProxy ? proxy : server_;
    TestHttpServer& passed = GetParam().viaProxy ? server_ : proxy;
    ASSERT_EQ(reached.Requests().size(), 1u);
    // A proxy is asked for the whole address, host and query included.
    EXPECT_EQ(reached.Requests()[0].uri, url);
    EXPECT_EQ(passed.Requests().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ProxyTest,
    ::testing::Values(
        ProxyCase{"Proxy", "http_proxy", "no_proxy", "", true},
        ProxyCase{"ProxyInCapitals", "HTTP_PROXY", "no_proxy", "", true},
        ProxyCase{"HostExempt", "http_proxy", "no_proxy", "127.0.0.1", false},
        ProxyCase{"HostInAList", "http_proxy", "no_proxy", "example.com, 127.0.0.1", false},
        ProxyCase{"ExemptInCapitals", "http_proxy", "NO_PROXY", "127.0.0.1", false},
        ProxyCase{"EveryHostExempt", "http_proxy", "no_proxy", "*", false},
        ProxyCase{"AnotherHostExempt", "http_proxy", "no_proxy", "127.0.0.2", true},
        ProxyCase{"AnotherPortExempt", "http_proxy", "no_proxy", "127.0.0.1:1", true}),
    [](const auto& info) { return info.param.name; });

// The fixture's server plays the proxy and answers for a foreign host by path. A lookup of the
// name on this side would make the fetch fail where that host is unknown, so the name has to be
// left to the proxy.
TEST_F(ImageFetcherTest, AProxyReachesHostsThatCannotBeResolvedHere) {
    const ScopedEnv proxyEnv("http_proxy", server_.ProxyUrl());
    ImageSession session;
    const std::string url = "http://web.icq.com/dot.png?icq=101&img=5";
    EXPECT_TRUE(FetchOne(session, url).failure.ok());
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0].uri, url);
}

}  // namespace
}  // namespace mossbright
