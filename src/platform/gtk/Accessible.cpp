/*
 * Sets names, roles and relations on the ATK objects behind GTK widgets. Each public function gets
 * the object through AccessibleOf and changes it directly, so no state is kept here. A relation is
 * stored as two halves, one on each object, and both are written together so that it can be
 * followed from either end.
 */
#include "platform/gtk/Accessible.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <vector>

namespace mossbright {
namespace {

AtkObject* AccessibleOf(Gtk::Widget& widget) {
    return gtk_widget_get_accessible(widget.gobj());
}

/// The objects `object` has a relation of `type` to.
std::vector<AtkObject*> RelationTargets(AtkObject* object, AtkRelationType type) {
    std::vector<AtkObject*> targets;
    AtkRelationSet* set = atk_object_ref_relation_set(object);
    if (set == nullptr) return targets;
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(set, type)) {
        GPtrArray* found = atk_relation_get_target(relation);
        for (guint k = 0; k < found->len; ++k) {
            targets.push_back(ATK_OBJECT(g_ptr_array_index(found, k)));
        }
    }
    // Only the set is a reference of ours; the relation and its array belong to it, so the
    // pointers are copied out first. The targets themselves are borrowed.
    g_object_unref(set);
    return targets;
}

}  // namespace

void SetAccessibleName(Gtk::Widget& widget, const std::string& name) {
    atk_object_set_name(AccessibleOf(widget), name.c_str());
}

void ShowAsDialog(Gtk::Window& window) {
    atk_object_set_role(AccessibleOf(window), ATK_ROLE_DIALOG);
}

void ShowAsSeparator(Gtk::Widget& rule) {
    atk_object_set_role(AccessibleOf(rule), ATK_ROLE_SEPARATOR);
}

void SetAccessibleLabel(Gtk::Widget& target, Gtk::Widget& label) {
    AtkObject* named = AccessibleOf(target);
    AtkObject* naming = AccessibleOf(label);
    // The loop runs over a copy, because each removal changes the relation being listed.
    for (AtkObject* old : RelationTargets(named, ATK_RELATION_LABELLED_BY)) {
        atk_object_remove_relationship(old, ATK_RELATION_LABEL_FOR, named);
        atk_object_remove_relationship(named, ATK_RELATION_LABELLED_BY, old);
    }
    atk_object_add_relationship(named, ATK_RELATION_LABELLED_BY, naming);
    atk_object_add_relationship(naming, ATK_RELATION_LABEL_FOR, named);
    // Read once: a label renamed later needs another call. ATK rejects a null name, hence the
    // empty string.
    const char* name = atk_object_get_name(naming);
    atk_object_set_name(named, name != nullptr ? name : "");
}

void SetAccessibleController(Gtk::Widget& control, Gtk::Widget& target) {
    AtkObject* acting = AccessibleOf(control);
    AtkObject* acted = AccessibleOf(target);
    atk_object_add_relationship(acting, ATK_RELATION_CONTROLLER_FOR, acted);
    atk_object_add_relationship(acted, ATK_RELATION_CONTROLLED_BY, acting);
}

}  // namespace mossbright
