/*
 * Serves one fixed image over libsoup on a loopback port and keeps a record of the traffic. The
 * constructor binds the port and reads back its number; from then on each request passes through
 * Handle, which stores the address, fills in the answer and hooks Finished onto that message to
 * append a timestamp. Both callbacks get the raw object pointer as user data, so the object must
 * stay in place while requests are served.
 */
#include "ImageServer.h"

#include <libsoup/soup.h>

#include <stdexcept>

namespace mossbright::bench {
namespace {

// A 1 x 1 GIF.
constexpr unsigned char Gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04,
                                 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

}  // namespace

ImageServer::ImageServer() : server_(soup_server_new(nullptr, nullptr)) {
    // The null path makes this the default handler, so one function receives requests for every
    // path.
    soup_server_add_handler(server_, nullptr, reinterpret_cast<SoupServerCallback>(&Handle), this,
                            nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string text = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + text);
    }
    // The chosen port is known only after listening. The caller owns both the list and its URIs,
    // hence the full free.
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

ImageServer::~ImageServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

std::string ImageServer::ProxyAddress() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void ImageServer::Handle(SoupServer*, void* message, const char*, void*, void* self) {
    auto* msg = static_cast<SoupServerMessage*>(message);
    auto* server = static_cast<ImageServer*>(self);
    gchar* address = g_uri_to_string(soup_server_message_get_uri(msg));
    server->addresses_.push_back(address);
    g_free(address);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control",
                                 "no-cache");
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    // The static mode makes libsoup use the array without copying or freeing it, which needs Gif
    // to live as long as the program.
    soup_server_message_set_response(msg, "image/gif", SOUP_MEMORY_STATIC,
                                     reinterpret_cast<const char*>(Gif), sizeof Gif);
    // Times are appended in order of completion and addresses in order of arrival, so with
    // overlapping requests the same index may mean different requests.
    g_signal_connect(msg, "finished", G_CALLBACK(&Finished), self);
}

void ImageServer::Finished(void*, void* self) {
    static_cast<ImageServer*>(self)->answered_.push_back(g_get_monotonic_time());
}

}  // namespace mossbright::bench
