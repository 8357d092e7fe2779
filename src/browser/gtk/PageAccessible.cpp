/*
 * Presents a drawn page to screen readers as a tree of ATK objects: a document, its lines as
 * paragraphs, and their pictures as images. Class setup names the document type as the drawing
 * area's accessible, and GTK creates the document when it is first asked for. DescribePage drops
 * the old tree and builds a new one from the layout; ShowView then walks that tree and updates
 * which items are in view. The item callbacks answer from the fields these two fill and never
 * touch the layout.
 */
#include "browser/gtk/PageAccessible.h"

#include <glibmm/extraclassinit.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/PageLayout.h"

// The accessible objects are GObject types of their own, as ATK wants them:
// the document stands for the drawing area, the items for the lines and
// pictures, which are no widgets.
extern "C" {

// One type serves both lines and pictures; a picture simply has no children and an empty text. The
// parent struct must stay first, since the casts between AtkObject and MbPageItem rely on a shared
// address.
struct MbPageItem {
    AtkObject parent;
    GPtrArray* children;  // MbPageItem*, owned
    gchar* text;
    // Position among the siblings under the same parent, -1 until NewItem sets it.
    int index;
    int top, bottom;   // where it lies on the page, in the page's pixels
    gboolean showing;  // whether that lies in the pane's view
};
struct MbPageItemClass {
    AtkObjectClass parent_class;
};

struct MbPageDocument {
    GtkWidgetAccessible parent;
    GPtrArray* children;  // MbPageItem*, owned
    GtkWidget* named;     // not owned: the pane's outer widget outlives the area
};
struct MbPageDocumentClass {
    GtkWidgetAccessibleClass parent_class;
};

static void mb_page_item_text_init(AtkTextIface* iface);
// The macros also define the parent_class pointers through which the overrides below chain up.
G_DEFINE_TYPE_WITH_CODE(MbPageItem, mb_page_item, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, mb_page_item_text_init))
G_DEFINE_TYPE(MbPageDocument, mb_page_document, GTK_TYPE_WIDGET_ACCESSIBLE)

static void mb_page_item_init(MbPageItem* item) {
    // The array owns one reference to each child, so shrinking or freeing it releases them.
    item->children = g_ptr_array_new_with_free_func(g_object_unref);
    // Never null, so the text callbacks can measure it without a check.
    item->text = g_strdup("");
    item->index = -1;
    item->top = item->bottom = 0;
    // A new item counts as showing until ShowView says otherwise.
    item->showing = TRUE;
}

static void mb_page_item_finalize(GObject* object) {
    auto* item = reinterpret_cast<MbPageItem*>(object);
    g_ptr_array_unref(item->children);
    g_free(item->text);
    // The parent's finalize comes last because it tears down the object that the fields live in.
    G_OBJECT_CLASS(mb_page_item_parent_class)->finalize(object);
}

/// A new reference to child `index` of `children`, or nullptr.
static AtkObject* mb_ref_child_of(GPtrArray* children, gint index) {
    if (index < 0 || static_cast<guint>(index) >= children->len) return nullptr;
    // ATK's callers release what ref_child returns, so they get a reference besides the array's
    // own.
    return ATK_OBJECT(g_object_ref(g_ptr_array_index(children, index)));
}

static gint mb_page_item_get_n_children(AtkObject* object) {
    return static_cast<gint>(reinterpret_cast<MbPageItem*>(object)->children->len);
}

static AtkObject* mb_page_item_ref_child(AtkObject* object, gint index) {
    return mb_ref_child_of(reinterpret_cast<MbPageItem*>(object)->children, index);
}

static gint mb_page_item_get_index_in_parent(AtkObject* object) {
    return reinterpret_cast<MbPageItem*>(object)->index;
}

// Visible is set for every item, showing only while the item lies in the view, so a line scrolled
// away stays known to the reader. The set comes from the parent class and passes to the caller,
// who releases it.
static AtkStateSet* mb_page_item_ref_state_set(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(mb_page_item_parent_class)->ref_state_set(object);
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    if (reinterpret_cast<MbPageItem*>(object)->showing) {
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_READ_ONLY);
    return states;
}

static void mb_page_item_class_init(MbPageItemClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = mb_page_item_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = mb_page_item_get_n_children;
    atk->ref_child = mb_page_item_ref_child;
    atk->get_index_in_parent = mb_page_item_get_index_in_parent;
    atk->ref_state_set = mb_page_item_ref_state_set;
}

// Offsets count characters, not bytes, and a negative end means the end of the text. Out-of-range
// values are clamped, not refused: with five characters, 2 to -1 gives the last three, and 9 to 12
// becomes 5 to 5, an empty string.
static gchar* mb_page_item_get_text(AtkText* text, gint start, gint end) {
    const gchar* all = reinterpret_cast<MbPageItem*>(text)->text;
    const glong length = g_utf8_strlen(all, -1);
    if (end < 0 || end > length) end = static_cast<gint>(length);
    if (start < 0) start = 0;
    if (start > end) start = end;
    return g_utf8_substring(all, start, end);
}

static gint mb_page_item_get_character_count(AtkText* text) {
    return static_cast<gint>(g_utf8_strlen(reinterpret_cast<MbPageItem*>(text)->text, -1));
}

static gunichar mb_page_item_get_character_at_offset(AtkText* text, gint offset) {
    const gchar* all = reinterpret_cast<MbPageItem*>(text)->text;
    if (offset < 0 || offset >= g_utf8_strlen(all, -1)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(all, offset));
}

// The page has no caret, which -1 reports.
static gint mb_page_item_get_caret_offset(AtkText*) {
    return -1;
}

/// The whole line for every granularity: a line of the page holds one
/// contact.
static gchar* mb_page_item_get_string_at_offset(AtkText* text, gint, AtkTextGranularity,
                                                gint* start, gint* end) {
    *start = 0;
    *end = mb_page_item_get_character_count(text);
    // A copy, since the caller frees the string.
    return g_strdup(reinterpret_cast<MbPageItem*>(text)->text);
}

static void mb_page_item_text_init(AtkTextIface* iface) {
    iface->get_text = mb_page_item_get_text;
    iface->get_character_count = mb_page_item_get_character_count;
    iface->get_character_at_offset = mb_page_item_get_character_at_offset;
    iface->get_caret_offset = mb_page_item_get_caret_offset;
    iface->get_string_at_offset = mb_page_item_get_string_at_offset;
}

static void mb_page_document_init(MbPageDocument* document) {
    document->children = g_ptr_array_new_with_free_func(g_object_unref);
    document->named = nullptr;
}

static void mb_page_document_finalize(GObject* object) {
    g_ptr_array_unref(reinterpret_cast<MbPageDocument*>(object)->children);
    G_OBJECT_CLASS(mb_page_document_parent_class)->finalize(object);
}

static gint mb_page_document_get_n_children(AtkObject* object) {
    return static_cast<gint>(reinterpret_cast<MbPageDocument*>(object)->children->len);
}

static AtkObject* mb_page_document_ref_child(AtkObject* object, gint index) {
    return mb_ref_child_of(reinterpret_cast<MbPageDocument*>(object)->children, index);
}

// A name set on the document itself wins. Otherwise the outer widget's name is looked up afresh on
// each call, so a label given to that widget later still counts.
static const gchar* mb_page_document_get_name(AtkObject* object) {
    const gchar* own = ATK_OBJECT_CLASS(mb_page_document_parent_class)->get_name(object);
    if (own && *own) return own;
    GtkWidget* named = reinterpret_cast<MbPageDocument*>(object)->named;
    return named ? atk_object_get_name(gtk_widget_get_accessible(named)) : own;
}

static void mb_page_document_class_init(MbPageDocumentClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = mb_page_document_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = mb_page_document_get_n_children;
    atk->ref_child = mb_page_document_ref_child;
    atk->get_name = mb_page_document_get_name;
}

}  // extern "C"

namespace mossbright {
namespace {

// Returns the item with one reference, which the caller hands on to a children array. Setting the
// parent makes the item hold its parent too, a cycle that DescribePage has to break.
MbPageItem* NewItem(AtkObject* parent, int index, AtkRole role, const std::string& name,
                    const std::string& text, int top, int bottom) {
    auto* item = static_cast<MbPageItem*>(g_object_new(mb_page_item_get_type(), nullptr));
    AtkObject* object = ATK_OBJECT(item);
    atk_object_set_role(object, role);
    atk_object_set_name(object, name.c_str());
    atk_object_set_parent(object, parent);
    g_free(item->text);
    item->text = g_strdup(text.c_str());
    item->index = index;
    item->top = top;
    item->bottom = bottom;
    return item;
}

/// Tells screen readers whether `item` lies in the view from `top` to
/// `bottom`, when that changed.
void ShowIn(MbPageItem* item, double top, double bottom) {
    // Both comparisons are strict, so an item that merely touches the edge is not showing: for a
    // view from 100 to 200, an item from 80 to 100 is out and one from 80 to 101 is in.
    const gboolean showing = item->bottom > top && item->top < bottom;
    if (showing == item->showing) return;
    item->showing = showing;
    atk_object_notify_state_change(ATK_OBJECT(item), ATK_STATE_SHOWING, showing);
}

// Runs while the area's class is being set up, before any instance can be asked for its
// accessible.
void ClassInit(void* klass, void*) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), mb_page_document_get_type());
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_DOCUMENT_FRAME);
}

}  // namespace

PageAreaClassInit::PageAreaClassInit() : Glib::ExtraClassInit(ClassInit) {}

// The type name gives the area a GType of its own, so the class setup does not reach other drawing
// areas.
PageArea::PageArea(Gtk::Widget& named, PictureNamer name)
    : Glib::ObjectBase("MossbrightPageArea"), name_(std::move(name)) {
    auto* document =
        reinterpret_cast<MbPageDocument*>(gtk_widget_get_accessible(GTK_WIDGET(gobj())));
    // Only an MbPageDocument has the field written next; with any other accessible, the area goes
    // without a description.
    if (G_TYPE_CHECK_INSTANCE_TYPE(document, mb_page_document_get_type())) {
        document->named = named.gobj();
    }
}

void PageArea::DescribePage(const PageLayout* page) {
    AtkObject* object = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
    if (!G_TYPE_CHECK_INSTANCE_TYPE(object, mb_page_document_get_type())) return;
    auto* document = reinterpret_cast<MbPageDocument*>(object);
    // Removals are announced from the last line to the first, so the indexes still hold for a
    // listener that applies them one at a time: three lines go as 2, 1, 0. The array keeps its
    // references until the loop is done, so each paragraph is alive while its signal runs.
    for (guint k = document->children->len; k > 0; --k) {
        auto* paragraph = static_cast<MbPageItem*>(g_ptr_array_index(document->children, k - 1));
        g_signal_emit_by_name(object, "children-changed::remove", k - 1, paragraph);
        // ATK's set_parent takes a reference to the parent, so a line and
        // its pictures hold each other; without letting go of the parents
        // every description, one per layout, would stay alive for good.
        for (guint i = 0; i < paragraph->children->len; ++i) {
            atk_object_set_parent(ATK_OBJECT(g_ptr_array_index(paragraph->children, i)), nullptr);
        }
        atk_object_set_parent(ATK_OBJECT(paragraph), nullptr);
    }
    // Releases the array's references; a paragraph that nobody else holds is finalized here and
    // lets go of its pictures.
    g_ptr_array_set_size(document->children, 0);
    if (!page) return;
    int index = 0;
    for (const PageLayout::Line& line : page->Lines()) {
        std::string text;
        for (const PageLayout::Piece& piece : line) {
            // Text pieces are joined by single blanks and pictures skipped: "Ann", a picture and
            // "Bob" give "Ann Bob".
            if (!piece.image) text += (text.empty() ? "" : " ") + piece.text;
        }
        // A line must hold at least one piece. The span grows to cover all of them: pieces at 10
        // with height 12 and at 6 with height 20 give 6 to 26.
        int top = line.front().y, bottom = line.front().y + line.front().height;
        for (const PageLayout::Piece& piece : line) {
            top = std::min(top, piece.y);
            bottom = std::max(bottom, piece.y + piece.height);
        }
        // The text serves as both name and content, so it is found through the accessible name as
        // well as through AtkText.
        MbPageItem* paragraph =
            NewItem(object, index++, ATK_ROLE_PARAGRAPH, text, text, top, bottom);
        int inner = 0;
        for (const PageLayout::Piece& piece : line) {
            if (!piece.image) continue;
            // For a picture, the piece's text is its address, which also serves as the name when
            // there is no namer.
            const std::string named = name_ ? name_(piece.text) : piece.text;
            MbPageItem* image = NewItem(ATK_OBJECT(paragraph), inner++, ATK_ROLE_IMAGE, named, "",
                                        piece.y, piece.y + piece.height);
            if (!piece.failure.empty()) {
                atk_object_set_description(ATK_OBJECT(image), piece.failure.c_str());
            }
            // Pictures are attached before the paragraph is announced, so a listener that looks
            // into it finds them all.
            g_ptr_array_add(paragraph->children, image);
        }
        g_ptr_array_add(document->children, paragraph);
        g_signal_emit_by_name(object, "children-changed::add", index - 1, paragraph);
    }
}

// Call this after DescribePage as well as after scrolling, since new items start out as showing.
// Pictures are tested by their own span, because one can be out of view while part of its line is
// in.
void PageArea::ShowView(double top, double bottom) {
    AtkObject* object = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
    if (!G_TYPE_CHECK_INSTANCE_TYPE(object, mb_page_document_get_type())) return;
    GPtrArray* lines = reinterpret_cast<MbPageDocument*>(object)->children;
    for (guint k = 0; k < lines->len; ++k) {
        auto* line = static_cast<MbPageItem*>(g_ptr_array_index(lines, k));
        ShowIn(line, top, bottom);
        for (guint i = 0; i < line->children->len; ++i) {
            ShowIn(static_cast<MbPageItem*>(g_ptr_array_index(line->children, i)), top, bottom);
        }
    }
}

}  // namespace mossbright
