#include "platform/gtk/LinkLabel.h"

#include <glibmm/main.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <pangomm/attrlist.h>

#include "platform/gtk/Contrast.h"

namespace mossbright {
namespace {

// The label's accessible: GTK's own for labels, which reads the text, in
// the link role and with a "click" action.
struct LinkAccessible {
    GtkLabelAccessible parent;
};
struct LinkAccessibleClass {
    GtkLabelAccessibleClass parent;
};

void (*parentInitialize)(AtkObject*, gpointer) = nullptr;

void LinkInitialize(AtkObject* object, gpointer data) {
    parentInitialize(object, data);
    object->role = ATK_ROLE_LINK;
}

gboolean LinkDoAction(AtkAction* action, gint index) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    auto* link = widget != nullptr ? dynamic_cast<LinkLabel*>(Glib::wrap(widget)) : nullptr;
    if (index != 0 || link == nullptr) return FALSE;
    // The request arrives from the accessibility bus, which waits for the
    // answer; the command runs once it has been given. Should the window go
    // first, the label takes the pending call with it.
    Glib::signal_idle().connect_once(sigc::mem_fun(*link, &LinkLabel::Activate));
    return TRUE;
}

gint LinkGetNActions(AtkAction*) {
    return 1;
}

const gchar* LinkGetName(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}

const gchar* LinkGetDescription(AtkAction*, gint index) {
    return index == 0 ? "リンクを開く" : nullptr;
}

void LinkActionInit(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = LinkDoAction;
    action->get_n_actions = LinkGetNActions;
    action->get_name = LinkGetName;
    action->get_localized_name = LinkGetName;
    action->get_description = LinkGetDescription;
}

void LinkClassInit(gpointer klass, gpointer) {
    auto* atk = ATK_OBJECT_CLASS(klass);
    parentInitialize = atk->initialize;
    atk->initialize = LinkInitialize;
}

GType LinkAccessibleType() {
    static const GType type = [] {
        const GType t = g_type_register_static_simple(
            GTK_TYPE_LABEL_ACCESSIBLE, "MossbrightLinkAccessible", sizeof(LinkAccessibleClass),
            LinkClassInit, sizeof(LinkAccessible), nullptr, GTypeFlags(0));
        const GInterfaceInfo action = {LinkActionInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
        return t;
    }();
    return type;
}

}  // namespace

LinkLabel::LinkLabel() : Glib::ObjectBase("MossbrightLinkLabel") {
    // The class is this program's own, so its accessible can be too; GTK
    // makes the accessible only when one is first asked for.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), LinkAccessibleType());
}

void LinkLabel::on_style_updated() {
    Gtk::Label::on_style_updated();
    TakeLinkColour();
}

void LinkLabel::on_hierarchy_changed(Gtk::Widget* previous) {
    Gtk::Label::on_hierarchy_changed(previous);
    TakeLinkColour();
}

void LinkLabel::TakeLinkColour() {
    auto style = get_style_context();
    const Gdk::RGBA colour = Readable(style->get_color(style->get_state() | Gtk::STATE_FLAG_LINK),
                                      style->get_color(style->get_state()), BackgroundOf(*this));
    Pango::AttrList attributes;
    auto foreground = Pango::Attribute::create_attr_foreground(
        colour.get_red_u(), colour.get_green_u(), colour.get_blue_u());
    attributes.insert(foreground);
    set_attributes(attributes);
}

void LinkLabel::Activate() {
    if (command_) command_();
}

}  // namespace mossbright
