#include "support/session/IndicatorServer.h"

#include <libsoup/soup.h>

#include <stdexcept>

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

}  // namespace

IndicatorServer::IndicatorServer() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { Serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
    if (port_ == 0) {
        lock.unlock();
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        throw std::runtime_error("indicator server did not start: " + startError_);
    }
}

IndicatorServer::~IndicatorServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

std::string IndicatorServer::ProxyUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

const std::string& IndicatorServer::Picture() {
    static const std::string picture(reinterpret_cast<const char*>(DotGif), sizeof DotGif);
    return picture;
}

void IndicatorServer::Serve() {
    g_main_context_push_thread_default(context_);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
            char* uri = g_uri_to_string(soup_server_message_get_uri(message));
            static_cast<IndicatorServer*>(self)->Record(uri);
            g_free(uri);
            soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                         "Cache-Control", "no-cache");
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
            const std::string& answer = static_cast<IndicatorServer*>(self)->answer_;
            soup_server_message_set_response(message, "image/gif", SOUP_MEMORY_STATIC,
                                             answer.data(), answer.size());
            g_signal_connect_swapped(
                message, "finished",
                G_CALLBACK(+[](IndicatorServer* server) { server->RecordAnswer(); }), self);
        },
        this, nullptr);
    GError* error = nullptr;
    int port = 0;
    if (soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        GSList* uris = soup_server_get_uris(server);
        if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    {
        std::lock_guard lock(mutex_);
        port_ = port;
        if (error) startError_ = error->message;
        started_ = true;
    }
    changed_.notify_all();
    if (error) g_error_free(error);
    if (port != 0) g_main_loop_run(loop_);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(context_);
}

void IndicatorServer::SetAnswerPadding(std::size_t bytes) {
    std::string answer = Picture();
    answer.resize(answer.size() + bytes, '\0');
    answer_ = std::move(answer);
}

void IndicatorServer::Record(std::string uri) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(uri));
    }
    changed_.notify_all();
}

void IndicatorServer::RecordAnswer() {
    const std::int64_t now = g_get_monotonic_time();
    std::lock_guard lock(mutex_);
    answerTimes_.push_back(now);
}

std::vector<std::int64_t> IndicatorServer::AnswerTimes() const {
    std::lock_guard lock(mutex_);
    return answerTimes_;
}

std::vector<std::string> IndicatorServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int IndicatorServer::Count(const std::string& uri) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const std::string& r : requests_) count += r == uri;
    return count;
}

bool IndicatorServer::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(requests_); });
}

bool IndicatorServer::WaitForEach(const std::vector<std::string>& uris, int times,
                                  std::chrono::milliseconds timeout) const {
    return WaitFor(
        [&](const std::vector<std::string>& requests) {
            for (const std::string& uri : uris) {
                int count = 0;
                for (const std::string& r : requests) count += r == uri;
                if (count < times) return false;
            }
            return true;
        },
        timeout);
}

}  // namespace mossbright::test
