#include "pages/IndicatorHostsFile.h"

#include <fcntl.h>
#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "pages/IndicatorHostSyntax.h"
#include "pages/IndicatorHosts.h"
#include "platform/system/FileIo.h"

namespace mossbright {

// The build's own hosts answer to the same rule as the key file's; the
// configure step has already kept out anything that could not stand in a
// C++ string.
static_assert(IsIndicatorHost(ICQIndicatorHost),
              "ICQ_INDICATOR_HOST is no host name, IPv4 address or [IPv6] address (with an "
              "optional :port)");
static_assert(IsIndicatorHost(YahooIndicatorHost),
              "YAHOO_INDICATOR_HOST is no host name, IPv4 address or [IPv6] address (with an "
              "optional :port)");
static_assert(IsIndicatorHost(OdigoIndicatorHost),
              "ODIGO_INDICATOR_HOST is no host name, IPv4 address or [IPv6] address (with an "
              "optional :port)");

namespace {

/// Far more than three hosts need; a larger file is not a key file of ours.
constexpr std::size_t MaxFileSize = 64 * 1024;

/// A key or group line of the file, as GKeyFile reads it.
struct Entry {
    std::string group;
    std::string key;  ///< empty for the group's own line
    int line = 0;     ///< counted from 1
};

/// GKeyFile gives no line numbers; the file's own lines are read again
/// with its rules (leading blanks ignored, "#" comments, "[group]", then
/// "key=value" with blanks around the key ignored) to find them.
std::vector<Entry> Entries(std::string_view text) {
    std::vector<Entry> entries;
    std::string group;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        while (!line.empty() && g_ascii_isspace(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            group = std::string(line.substr(1, line.find(']') - 1));
            entries.push_back({group, "", number});
            continue;
        }
        std::string_view key = line.substr(0, line.find('='));
        while (!key.empty() && g_ascii_isspace(key.back())) key.remove_suffix(1);
        entries.push_back({group, std::string(key), number});
    }
    return entries;
}

/// The line that gives `key` in `group` its value: the last, since a later
/// line wins in a key file. 0 when there is none.
int LineOf(const std::vector<Entry>& entries, const std::string& group, const std::string& key) {
    int line = 0;
    for (const Entry& entry : entries) {
        if (entry.group == group && entry.key == key) line = entry.line;
    }
    return line;
}

/// `value` between double quotes for a message: printable characters as
/// they are, quotes and backslashes escaped, anything else (control
/// characters, bytes that are no UTF-8) as \xNN, so that a message can
/// neither hide a character nor send a terminal a control sequence.
std::string Quoted(std::string_view value) {
    std::string shown = "\"";
    const char* p = value.data();
    const char* const end = p + value.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        const bool valid = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
        const char* next = valid ? g_utf8_next_char(p) : p + 1;
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (valid && c != 0 && g_unichar_isprint(c)) {
            shown.append(p, next);
        } else {
            for (const char* byte = p; byte < next; ++byte) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*byte));
                shown += hex;
            }
        }
        p = next;
    }
    return shown + "\"";
}

/// The start of every message: the program and the file (and its line).
std::string Where(const std::string& path, int line = 0) {
    std::string where = "mossbright: " + path;
    if (line > 0) where += ":" + std::to_string(line);
    return where + ": ";
}

}  // namespace

IndicatorHosts BuiltInIndicatorHosts() {
    IndicatorHosts hosts;
    hosts.host = {ICQIndicatorHost, YahooIndicatorHost, OdigoIndicatorHost};
    return hosts;
}

std::string IndicatorHostsFilePath() {
    g_autofree gchar* path =
        g_build_filename(g_get_user_config_dir(), "mossbright", IndicatorHostsFileName, nullptr);
    return path;
}

IndicatorHosts ReadIndicatorHosts(const std::string& path, std::ostream& messages) {
    IndicatorHosts hosts = BuiltInIndicatorHosts();
    const std::string fallback = "; the built-in indicator hosts apply\n";

    // A FIFO or a device under the name must not hang or feed the start; a
    // link is followed, to wherever the user keeps the file.
    const OpenedFile file = OpenRegularFile(AT_FDCWD, path, O_RDONLY, 0, Links::Follow);
    if (!file.ok()) {
        const FileOutcome& why = file.outcome;
        const bool missing =
            why.kind() == FileFailure::System && (why.code() == ENOENT || why.code() == ENOTDIR);
        if (!missing) messages << Where(path) << why.Text() << fallback;
        return hosts;
    }
    std::string text;
    if (FileOutcome read = ReadAll(file.fd.get(), text, MaxFileSize); !read.ok()) {
        messages << Where(path)
                 << (read.kind() == FileFailure::TooLarge
                         ? "larger than 64 KiB, no key file of ours"
                         : read.Text())
                 << fallback;
        return hosts;
    }
    g_autoptr(GKeyFile) keys = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_data(keys, text.data(), text.size(), G_KEY_FILE_NONE, &error)) {
        messages << Where(path) << error->message << fallback;
        return hosts;
    }
    hosts.fileRead = true;
    const std::vector<Entry> entries = Entries(text);

    const std::string group = IndicatorHostsGroup;
    g_auto(GStrv) groups = g_key_file_get_groups(keys, nullptr);
    for (gchar** name = groups; *name; ++name) {
        if (*name == group) continue;
        messages << Where(path, LineOf(entries, *name, "")) << "unknown group [" << *name
                 << "] (the hosts go in [" << group << "])\n";
    }

    // The group's keys as the file has them, each once (GKeyFile lists a
    // key given twice twice).
    g_auto(GStrv) names = g_key_file_get_keys(keys, group.c_str(), nullptr, nullptr);
    std::vector<std::string> seen;
    for (gchar** name = names; name && *name; ++name) {
        bool known = false;
        for (const char* key : IndicatorHostKeys) known = known || *name == std::string(key);
        bool again = false;
        for (const std::string& other : seen) again = again || other == *name;
        if (known || again) continue;
        seen.push_back(*name);
        messages << Where(path, LineOf(entries, group, *name)) << "unknown key " << Quoted(*name)
                 << " in [" << group << "] (the keys are ICQ, Yahoo and Odigo)\n";
    }

    for (Network network : AllNetworks) {
        const char* key = IndicatorHostKeys[network];
        // The value as written: no escapes are undone, so that what the
        // message shows is what the file holds.
        g_autofree gchar* value = g_key_file_get_value(keys, group.c_str(), key, nullptr);
        if (!value) continue;
        if (IsIndicatorHost(value)) {
            hosts.host[network] = value;
            hosts.fromFile[network] = true;
            continue;
        }
        messages << Where(path, LineOf(entries, group, key)) << key << "=" << Quoted(value)
                 << " refused: not a host name, an IPv4 address or a bracketed IPv6 address "
                    "(each with an optional :port); the built-in "
                 << hosts.host[network] << " applies\n";
    }
    return hosts;
}

const IndicatorHosts& IndicatorHostsInForce() {
    static const IndicatorHosts hosts = ReadIndicatorHosts(IndicatorHostsFilePath(), std::cerr);
    return hosts;
}

}  // namespace mossbright
