// Reads one window of a running program over AT-SPI, as a screen reader
// does, and writes its tree to a file, one accessible a line:
//   id TAB role TAB name TAB description TAB states TAB actions TAB relations
// States and actions are comma-separated; relations are "type:id,id" joined
// by ";", each id a line of the same file. With a role and a name after the
// file, it then performs the first action of the first accessible that has
// both.
//
//   atspi-tree PID WINDOW-TITLE OUT-FILE [ROLE NAME]
//
// Exit status 0 on success, 1 when the window did not appear in 20 s or an
// accessible could not be read, 2 for wrong arguments.
#include <atspi/atspi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// One accessible that Walk could read. The pointer is kept because states, actions and relations
// are asked for only later, while main writes the file.
struct Node {
    AtspiAccessible* accessible;
    std::string role, name, description;
};

// Takes over the string: it is copied and then freed here, so callers pass the result of a
// libatspi call straight in. Null gives an empty string, and g_free ignores it.
std::string Text(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    // Tabs and line ends would break the file's fields.
    for (char& c : result) {
        if (c == '\t' || c == '\n') c = ' ';
    }
    return result;
}

// Identifies an accessible by value, so that a relation's target can be matched with a node of the
// tree. An object path is unique only within one application, hence the bus name in front.
std::string Key(AtspiAccessible* accessible) {
    AtspiObject* object = ATSPI_OBJECT(accessible);
    return std::string(object->app != nullptr ? object->app->bus_name : "") + ":" + object->path;
}

// Adds the accessible and then its descendants, parent before children, so the window becomes node
// 0. An accessible whose texts cannot be read is left out with everything below it; its siblings
// are still visited, because each call has an error of its own.
void Walk(AtspiAccessible* accessible, std::vector<Node>& nodes, int depth) {
    GError* error = nullptr;
    Node node{accessible, Text(atspi_accessible_get_role_name(accessible, &error)),
              Text(atspi_accessible_get_name(accessible, &error)),
              Text(atspi_accessible_get_description(accessible, &error))};
    if (error != nullptr) {
        g_clear_error(&error);
        return;
    }
    nodes.push_back(node);
    // Bounds the recursion should a tree be very deep or contain itself: a node at depth 31 is
    // still added, but its children are not.
    if (depth > 30) return;
    const int count = atspi_accessible_get_child_count(accessible, &error);
    for (int k = 0; k < count && error == nullptr; ++k) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, k, &error);
        if (child != nullptr) Walk(child, nodes, depth + 1);
    }
    g_clear_error(&error);
}

// Returns null while the process or its window is not there yet, and main then asks again. The
// title has to match in full, after Text has turned tabs and line ends into spaces.
AtspiAccessible* FindWindow(pid_t pid, const std::string& title) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    for (int a = 0; a < apps; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, &error);
        if (app == nullptr) continue;
        if (static_cast<pid_t>(atspi_accessible_get_process_id(app, &error)) != pid) continue;
        // main calls this every 100 ms while it waits, and libatspi may answer from its cache;
        // dropping what it holds for the application lets the next calls see windows opened since.
        atspi_accessible_clear_cache(app);
        const int windows = atspi_accessible_get_child_count(app, &error);
        for (int w = 0; w < windows; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, &error);
            if (window != nullptr && Text(atspi_accessible_get_name(window, &error)) == title) {
                return window;
            }
        }
    }
    g_clear_error(&error);
    return nullptr;
}

std::string States(AtspiAccessible* accessible) {
    // The table fixes both the selection and the order of the output: an accessible that is
    // showing and focusable gives "focusable,showing".
    static const std::pair<AtspiStateType, const char*> names[] = {
        {ATSPI_STATE_FOCUSABLE, "focusable"}, {ATSPI_STATE_FOCUSED, "focused"},
        {ATSPI_STATE_SELECTED, "selected"},   {ATSPI_STATE_CHECKED, "checked"},
        {ATSPI_STATE_SHOWING, "showing"},     {ATSPI_STATE_SENSITIVE, "sensitive"},
    };
    AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
    std::string text;
    for (const auto& [state, name] : names) {
        if (!atspi_state_set_contains(set, state)) continue;
        if (!text.empty()) text += ",";
        text += name;
    }
    g_object_unref(set);
    return text;
}

// Names appear in index order, so the first is the action that main performs as number 0. Without
// the action interface the field stays empty.
std::string Actions(AtspiAccessible* accessible) {
    AtspiAction* action = atspi_accessible_get_action_iface(accessible);
    if (action == nullptr) return "";
    GError* error = nullptr;
    std::string text;
    const int count = atspi_action_get_n_actions(action, &error);
    for (int k = 0; k < count && error == nullptr; ++k) {
        if (!text.empty()) text += ",";
        text += Text(atspi_action_get_action_name(action, k, &error));
    }
    g_clear_error(&error);
    g_object_unref(action);
    return text;
}

// Needs the ids of the whole tree, since a target may come later in the file than the accessible
// pointing to it. Types missing from the table are dropped, and a target without an id is written
// as "outside", as in "labelled-by:4,outside;label-for:9".
std::string Relations(AtspiAccessible* accessible, const std::map<std::string, int>& ids) {
    static const std::map<AtspiRelationType, const char*> names = {
        {ATSPI_RELATION_LABELLED_BY, "labelled-by"},
        {ATSPI_RELATION_LABEL_FOR, "label-for"},
        {ATSPI_RELATION_CONTROLLER_FOR, "controller-for"},
        {ATSPI_RELATION_CONTROLLED_BY, "controlled-by"},
    };
    GError* error = nullptr;
    GArray* relations = atspi_accessible_get_relation_set(accessible, &error);
    std::string text;
    if (relations == nullptr) return text;
    for (guint k = 0; k < relations->len; ++k) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, k);
        auto name = names.find(atspi_relation_get_relation_type(relation));
        if (name != names.end()) {
            if (!text.empty()) text += ";";
            text += std::string(name->second) + ":";
            for (int t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
                AtspiAccessible* target = atspi_relation_get_target(relation, t);
                auto id = ids.find(Key(target));
                if (t > 0) text += ",";
                text += id != ids.end() ? std::to_string(id->second) : "outside";
                g_object_unref(target);
            }
        }
        // Freeing the array below does not release the relations in it, so each is released here,
        // including those whose type was skipped.
        g_object_unref(relation);
    }
    g_array_free(relations, TRUE);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: %s PID WINDOW-TITLE OUT-FILE [ROLE NAME]\n", argv[0]);
        return 2;
    }
    const pid_t pid = static_cast<pid_t>(std::atoi(argv[1]));
    if (atspi_init() < 0) return 1;

    AtspiAccessible* window = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((window = FindWindow(pid, argv[2])) == nullptr &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (window == nullptr) {
        std::fprintf(stderr, "atspi-tree: no window \"%s\" of process %d\n", argv[2], pid);
        return 1;
    }

    std::vector<Node> nodes;
    Walk(window, nodes, 0);
    // Filled before a line is written, because Relations looks up targets anywhere in the tree.
    // Should an accessible occur twice, its last line number wins.
    std::map<std::string, int> ids;
    for (std::size_t k = 0; k < nodes.size(); ++k) ids[Key(nodes[k].accessible)] = k;
    std::ofstream out(argv[3]);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& n = nodes[k];
        out << k << '\t' << n.role << '\t' << n.name << '\t' << n.description << '\t'
            << States(n.accessible) << '\t' << Actions(n.accessible) << '\t'
            << Relations(n.accessible, ids) << '\n';
    }
    // Closed before the action is performed, so the file shows the tree as it was until then.
    out.close();

    if (argc == 6) {
        for (const Node& n : nodes) {
            // The first match in file order decides the exit status; later ones are not tried,
            // even when its action fails.
            if (n.role != argv[4] || n.name != argv[5]) continue;
            AtspiAction* action = atspi_accessible_get_action_iface(n.accessible);
            GError* error = nullptr;
            const bool done = action != nullptr && atspi_action_do_action(action, 0, &error);
            if (error != nullptr) std::fprintf(stderr, "atspi-tree: %s\n", error->message);
            return done ? 0 : 1;
        }
        std::fprintf(stderr, "atspi-tree: no %s \"%s\"\n", argv[4], argv[5]);
        return 1;
    }
    return 0;
}
