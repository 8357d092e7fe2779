/*
 * Runs a libsoup server on a thread and main context of its own and answers requests in scripted
 * ways: whole, late, never, held, byte by byte or cut off. Handle records a request, copies the
 * answer chosen for it into an Exchange tied to the message, and the Exchange drives delivery
 * through timers and message signals on the server thread. Results reach the test's threads
 * through Changed, which updates them under mutex_ and wakes the waiting methods. held_ is not
 * guarded by the mutex; it is used on the server thread, which is why ReleaseHeld sends its work
 * there.
 */
#include "support/http/TestHttpServer.h"

#include <libsoup/soup.h>

#include <sys/socket.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace mossbright::test {
namespace {

constexpr std::size_t FillerChunk = 64 * 1024;
const char Zeros[FillerChunk] = {};

}  // namespace

/// One answer in progress, kept on its message until the message goes.
struct TestHttpServer::Exchange {
    TestHttpServer* server;
    SoupServerMessage* message;
    Answer answer;
    // Counts body bytes when the answer is dripped and filler bytes when it is sent whole.
    std::size_t sent = 0;
    bool complete = false;
    bool abandoned = false;
    GSource* timer = nullptr;
    GSource* watch = nullptr;

    // The sources hold a bare pointer to this object, and held_ may too, so both are cleared
    // before the memory goes.
    ~Exchange() {
        StopTimer();
        std::erase(server->held_, this);
    }

    // g_source_destroy takes the source off its context and g_source_unref drops the reference
    // kept here. Nulling the pointers makes a second call harmless, as when "finished" is followed
    // by the destructor.
    void StopTimer() {
        for (GSource** source : {&timer, &watch}) {
            if (!*source) continue;
            g_source_destroy(*source);
            g_source_unref(*source);
            *source = nullptr;
        }
    }

    void Complete() {
        complete = true;
        // Read before the mutex is taken, so that waiting for the lock does not shift the recorded
        // time (in microseconds).
        const std::int64_t now = g_get_monotonic_time();
        server->Changed([&] { server->answerTimes_.push_back(now); });
    }

    // The two flags let an exchange count once at most: a close seen by the watch is followed by
    // "finished", which calls this again, and a complete answer does not count at all.
    void Abandon() {
        if (complete || abandoned) return;
        abandoned = true;
        server->Changed([&] { ++server->abandoned_; });
    }

    // A message that is waiting does not read its connection, so the end
    // of the connection is watched here.
    void WatchForClose() {
        GSocket* socket = soup_server_message_get_socket(message);
        watch =
            g_socket_create_source(socket, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
        g_source_set_callback(
            watch, G_SOURCE_FUNC(+[](GSocket* socket, GIOCondition, gpointer data) -> gboolean {
                char byte;
                // Peeking leaves the byte for libsoup to read. A result of 0 means the client
                // closed its side and -1 an error; both go on to Abandon.
                if (recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
                    return G_SOURCE_CONTINUE;
                }
                auto* self = static_cast<Exchange*>(data);
                // Returning G_SOURCE_REMOVE destroys the source, so just the reference is dropped
                // here, and the null pointer keeps StopTimer off it.
                g_source_unref(self->watch);
                self->watch = nullptr;
                self->Abandon();
                return G_SOURCE_REMOVE;
            }),
            this, nullptr);
        g_source_attach(watch, g_main_context_get_thread_default());
    }

    // The step repeats every ms milliseconds until it returns G_SOURCE_REMOVE. It runs on the
    // server's loop, because Run made that context the thread's default.
    void After(unsigned ms, gboolean (*step)(gpointer)) {
        StopTimer();
        timer = g_timeout_source_new(ms);
        g_source_set_callback(timer, step, this, nullptr);
        g_source_attach(timer, g_main_context_get_thread_default());
    }

    SoupMessageBody* Body() { return soup_server_message_get_response_body(message); }
    SoupMessageHeaders* Headers() { return soup_server_message_get_response_headers(message); }

    void Begin() {
        soup_server_message_set_status(message, answer.status, nullptr);
        soup_message_headers_replace(Headers(), "Content-Type", answer.contentType.c_str());
        // Appending keeps repeated names, so an answer can carry the same header several times.
        for (const auto& [name, value] : answer.headers) {
            soup_message_headers_append(Headers(), name.c_str(), value.c_str());
        }
    }

    void SendWhole() {
        Begin();
        // Without this the body would keep the chunks already written, and a large filler would
        // pile up in memory.
        soup_message_body_set_accumulate(Body(), FALSE);
        // The length covers text and filler from the start: a body of 10 bytes with fillerBytes =
        // 100000 promises 100010.
        soup_message_headers_set_content_length(Headers(), answer.body.size() + answer.fillerBytes);
        soup_message_body_append(Body(), SOUP_MEMORY_COPY, answer.body.data(), answer.body.size());
        if (answer.fillerBytes == 0) {
            soup_message_body_complete(Body());
        } else {
            g_signal_connect_swapped(message, "wrote-chunk",
                                     G_CALLBACK(+[](Exchange* self) { self->NextFiller(); }), this);
        }
        soup_server_message_unpause(message);
    }

    // Queues one chunk each time the last one has been written, so a client that stops reading
    // also stops the filler. With fillerBytes = 100000 the calls append 65536 and then 34464
    // bytes, and the next finds 0 left and completes the body. fillerSent_ grows when a chunk is
    // queued, slightly ahead of what has left the socket.
    void NextFiller() {
        const std::size_t chunk = std::min(FillerChunk, answer.fillerBytes - sent);
        if (chunk == 0) {
            soup_message_body_complete(Body());
        } else {
            // Zeros lives as long as the program, so the chunks can point at it without a copy.
            soup_message_body_append(Body(), SOUP_MEMORY_STATIC, Zeros, chunk);
            sent += chunk;
            server->Changed([&] { server->fillerSent_ += chunk; });
        }
        soup_server_message_unpause(message);
    }

    // Sends one byte per tick and uses one more tick to end the body: 3 bytes at delayMs = 50 go
    // out at about 50, 100 and 150 ms, and the end follows at 200 ms.
    static gboolean Drip(gpointer data) {
        auto* self = static_cast<Exchange*>(data);
        if (self->sent < self->answer.body.size()) {
            soup_message_body_append(self->Body(), SOUP_MEMORY_COPY,
                                     self->answer.body.data() + self->sent, 1);
            ++self->sent;
        } else {
            soup_message_body_complete(self->Body());
            self->timer = nullptr;
        }
        soup_server_message_unpause(self->message);
        if (!self->timer) return G_SOURCE_REMOVE;
        return G_SOURCE_CONTINUE;
    }

    // Writes the head and half the body on the bare connection and closes
    // it: SoupServer itself would never send less than it promised.
    void Cut() {
        // Half is rounded down: a body of 7 bytes is announced as 7 and 3 are sent. The answer's
        // own headers are left out here.
        std::string raw = "HTTP/1.1 " + std::to_string(answer.status) +
                          " OK\r\nContent-Type: " + answer.contentType +
                          "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" +
                          answer.body.substr(0, answer.body.size() / 2);
        // The caller owns a stolen connection, hence the unref after closing it.
        GIOStream* connection = soup_server_message_steal_connection(message);
        g_output_stream_write_all(g_io_stream_get_output_stream(connection), raw.data(), raw.size(),
                                  nullptr, nullptr, nullptr);
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
};

TestHttpServer::TestHttpServer(std::optional<Tls> tls) : tls_(std::move(tls)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    // Run sets started_ on failure as well, so this wait ends either way and port_ == 0 tells the
    // two apart.
    changed_.wait(lock, [this] { return started_; });
    if (port_ == 0) {
        lock.unlock();
        // The destructor does not run for a constructor that throws, so the thread and the GLib
        // objects are released here. Destroying a thread that is still joinable would end the
        // program.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        throw std::runtime_error("test HTTP server did not start: " + startError_);
    }
}

TestHttpServer::~TestHttpServer() {
    // The quit is queued on the server's context and runs inside the loop. Called directly from
    // this thread, it could come before g_main_loop_run and be lost.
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

// port_ is read without the lock: it is set once, before the constructor returns.
std::string TestHttpServer::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Replaces an earlier answer for the path. Requests already taken in keep the copy they got in
// Handle.
void TestHttpServer::Serve(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

void TestHttpServer::ServeOthers(Answer answer) {
    std::lock_guard lock(mutex_);
    others_ = std::move(answer);
}

void TestHttpServer::Run() {
    // Comes before the server is made, so that its sockets and the exchanges' timers attach to
    // this context and not to the global one.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GTlsCertificate* certificate = nullptr;
    if (tls_) {
        certificate = g_tls_certificate_new_from_files(tls_->certificateFile.c_str(),
                                                       tls_->keyFile.c_str(), &error);
    }
    SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
    if (certificate) g_object_unref(certificate);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
            static_cast<TestHttpServer*>(self)->Handle(message);
        },
        this, nullptr);
    int port = 0;
    const auto options = SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                 (tls_ ? SOUP_SERVER_LISTEN_HTTPS : 0));
    // A certificate that failed to load has set error, so listening is skipped and port stays 0.
    // Listening on port 0 lets the kernel choose, and the choice is read back from the server's
    // address.
    if (!error && soup_server_listen_local(server, 0, options, &error)) {
        GSList* uris = soup_server_get_uris(server);
        if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    Changed([&] {
        port_ = port;
        if (error) startError_ = error->message;
        started_ = true;
    });
    if (error) g_error_free(error);
    if (port != 0) g_main_loop_run(loop_);
    // Still on the server thread and before the destructor's join returns, so exchanges that end
    // here find the TestHttpServer's members alive.
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(context_);
}

void TestHttpServer::Handle(SoupServerMessage* message) {
    Request request;
    GUri* uri = soup_server_message_get_uri(message);
    char* text = g_uri_to_string(uri);
    request.uri = text;
    g_free(text);
    request.path = g_uri_get_path(uri);
    // A header that occurs twice keeps its last value, since the map is assigned by name.
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer headers) {
            (*static_cast<std::map<std::string, std::string>*>(headers))[name] = value;
        },
        &request.headers);
    GSocketAddress* client = soup_server_message_get_remote_address(message);
    if (G_IS_INET_SOCKET_ADDRESS(client)) {
        request.clientPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(client));
    }

    auto* exchange = new Exchange{this, message, {}};
    Changed([&] {
        // The lookup uses the path without its query, so a request for "/a?x=1" gets the answer
        // served for "/a". It has to come before request is moved into requests_.
        const auto answer = answers_.find(request.path);
        exchange->answer = answer != answers_.end() ? answer->second : others_;
        requests_.push_back(std::move(request));
        mostAtOnce_ = std::max(mostAtOnce_, ++inProgress_);
    });
    // The message now owns the exchange and deletes it when it is itself destroyed.
    g_object_set_data_full(G_OBJECT(message), "exchange", exchange,
                           [](gpointer data) { delete static_cast<Exchange*>(data); });
    g_signal_connect_swapped(message, "wrote-body",
                             G_CALLBACK(+[](Exchange* self) { self->Complete(); }), exchange);
    // "finished" also comes for a message whose connection broke, where "wrote-body" did not come
    // first; Abandon then counts it.
    g_signal_connect_swapped(message, "finished", G_CALLBACK(+[](Exchange* self) {
                                 self->StopTimer();
                                 self->Abandon();
                                 self->server->Finished();
                             }),
                             exchange);

    // libsoup would send the response as soon as the handler returns. Paused, the message waits
    // until a delivery unpauses it.
    soup_server_message_pause(message);
    switch (exchange->answer.delivery) {
        case Answer::Delivery::Whole:
            exchange->SendWhole();
            break;
        case Answer::Delivery::Late:
            exchange->After(exchange->answer.delayMs, [](gpointer data) -> gboolean {
                auto* self = static_cast<Exchange*>(data);
                // The timer is let go before SendWhole, since returning G_SOURCE_REMOVE destroys
                // it and StopTimer must not meet it again.
                g_source_unref(self->timer);
                self->timer = nullptr;
                self->SendWhole();
                return G_SOURCE_REMOVE;
            });
            break;
        case Answer::Delivery::Never:
            exchange->WatchForClose();
            break;
        case Answer::Delivery::Held:
            exchange->WatchForClose();
            held_.push_back(exchange);
            break;
        case Answer::Delivery::Dripped:
            exchange->Begin();
            // Chunked encoding lets the head go out at once, with no length promised, while the
            // body follows by timer.
            soup_message_headers_set_encoding(exchange->Headers(), SOUP_ENCODING_CHUNKED);
            exchange->After(exchange->answer.delayMs, &Exchange::Drip);
            soup_server_message_unpause(message);
            break;
        case Answer::Delivery::Cut:
            exchange->Cut();
            break;
    }
}

void TestHttpServer::Finished() {
    Changed([&] { --inProgress_; });
}

// The change runs with mutex_ held, so it must not call a method that locks it. Notifying after
// the unlock spares a woken thread from blocking on the mutex again.
void TestHttpServer::Changed(const std::function<void()>& change) {
    {
        std::lock_guard lock(mutex_);
        change();
    }
    changed_.notify_all();
}

std::vector<TestHttpServer::Request> TestHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Tells connections apart by the client's port: requests from ports 40001, 40001 and 40002 count
// as 2 connections.
int TestHttpServer::Connections() const {
    std::lock_guard lock(mutex_);
    std::set<int> ports;
    for (const Request& request : requests_) ports.insert(request.clientPort);
    return int(ports.size());
}

int TestHttpServer::Count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(requests_.begin(), requests_.end(),
                             [&](const Request& request) { return request.path == path; }));
}

int TestHttpServer::MostAtOnce() const {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

int TestHttpServer::Abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

std::size_t TestHttpServer::FillerSent() const {
    std::lock_guard lock(mutex_);
    return fillerSent_;
}

std::vector<std::int64_t> TestHttpServer::AnswerTimes() const {
    std::lock_guard lock(mutex_);
    return answerTimes_;
}

// done runs with mutex_ held, so it should work from the vector it is given and not call Count or
// Requests, which lock the same mutex. At the timeout its last result is returned.
bool TestHttpServer::WaitFor(const std::function<bool(const std::vector<Request>&)>& done,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(requests_); });
}

bool TestHttpServer::WaitForAbandoned(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return abandoned_ >= count; });
}

bool TestHttpServer::WaitForAnswers(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return answerTimes_.size() >= count; });
}

// Returns without waiting for the answers to go out; WaitForAnswers can do that. A request held
// after this has run stays held until the next call.
void TestHttpServer::ReleaseHeld() {
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<TestHttpServer*>(data);
            const std::vector<Exchange*> held = std::move(self->held_);
            self->held_.clear();
            for (Exchange* exchange : held) {
                // Ends the watch for a close before the message resumes and libsoup uses the
                // connection again.
                exchange->StopTimer();
                exchange->SendWhole();
            }
            return G_SOURCE_REMOVE;
        },
        this);
}

}  // namespace mossbright::test
