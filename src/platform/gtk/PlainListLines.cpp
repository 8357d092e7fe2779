#include "platform/gtk/PlainListLines.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace mossbright {
namespace {

// A text cell as GTK reads it, save its actions: the AtkAction interface is
// implemented again here, with none.
struct PlainLineAccessible {
    GtkTextCellAccessible parent;
};
struct PlainLineAccessibleClass {
    GtkTextCellAccessibleClass parent;
};

gint NoActions(AtkAction*) {
    return 0;
}
gboolean DoNoAction(AtkAction*, gint) {
    return FALSE;
}
const gchar* NoActionText(AtkAction*, gint) {
    return nullptr;
}

void ImplementNoActions(gpointer actionIface, gpointer) {
    auto* iface = static_cast<AtkActionIface*>(actionIface);
    iface->get_n_actions = NoActions;
    iface->do_action = DoNoAction;
    iface->get_name = NoActionText;
    iface->get_localized_name = NoActionText;
    iface->get_description = NoActionText;
    iface->get_keybinding = NoActionText;
}

GType PlainLineAccessibleType() {
    static const GType type = [] {
        const GType made = g_type_register_static_simple(
            GTK_TYPE_TEXT_CELL_ACCESSIBLE, "MossbrightPlainLineAccessible",
            sizeof(PlainLineAccessibleClass), nullptr, sizeof(PlainLineAccessible), nullptr,
            GTypeFlags(0));
        // Added before the class is first used, so that it replaces the
        // parent's implementation for this type alone.
        const GInterfaceInfo actions = {ImplementNoActions, nullptr, nullptr};
        g_type_add_interface_static(made, ATK_TYPE_ACTION, &actions);
        return made;
    }();
    return type;
}

// A text renderer whose cells read as PlainLineAccessible.
struct PlainLineRenderer {
    GtkCellRendererText parent;
};
struct PlainLineRendererClass {
    GtkCellRendererTextClass parent;
};

void InitPlainLineRendererClass(gpointer rendererClass, gpointer) {
    gtk_cell_renderer_class_set_accessible_type(GTK_CELL_RENDERER_CLASS(rendererClass),
                                                PlainLineAccessibleType());
}

GType PlainLineRendererType() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_CELL_RENDERER_TEXT, "MossbrightPlainLineRenderer", sizeof(PlainLineRendererClass),
        InitPlainLineRendererClass, sizeof(PlainLineRenderer), nullptr, GTypeFlags(0));
    return type;
}

}  // namespace

void ShowLinesWithoutActions(Gtk::TreeView& list) {
    for (guint k = 0; k < list.get_n_columns(); ++k) {
        GtkTreeViewColumn* column = gtk_tree_view_get_column(list.gobj(), k);
        // The column shows model column k as text, as ListViewText set it up;
        // the same text now goes through the plain renderer.
        gtk_tree_view_column_clear(column);
        auto* renderer = GTK_CELL_RENDERER(g_object_new(PlainLineRendererType(), nullptr));
        gtk_tree_view_column_pack_start(column, renderer, TRUE);
        gtk_tree_view_column_add_attribute(column, renderer, "text", static_cast<gint>(k));
    }
}

}  // namespace mossbright
