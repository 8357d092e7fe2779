/*
 * Gives screen readers an ATK tree for a page that is only drawn: a document for the drawing area,
 * under it a paragraph for each line, and under that an image for each picture. DescribePage
 * rebuilds the tree and hands the same lines to the caret, from which the document answers
 * questions about its text. ShowView then sets the top and zoom that turn page pixels into places
 * on the screen; it has to follow DescribePage, since new items start out marked as showing. Keys
 * and screen readers move one shared caret, and CaretMoved tells both the pane and ATK.
 */
#include "browser/gtk/PageAccessible.h"

#include <glibmm/extraclassinit.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "browser/PageLayout.h"

// The accessible objects are GObject types of their own, as ATK wants them:
// the document stands for the drawing area, the items for the lines and
// pictures, which are no widgets.
extern "C" {

// One line of the page, or through MbPageImage one picture in a line. The parent struct has to
// stay first, since GObject casts the same pointer between the two types.
struct MbPageItem {
    AtkObject parent;
    GPtrArray* children;  // MbPageItem*, owned
    gchar* text;
    // The position in the parent's children array, from 0; -1 until NewItem sets it.
    int index;
    int x, top, width, bottom;  // where it lies on the page, in the page's pixels
    gboolean showing;           // whether that lies in the pane's view
};
struct MbPageItemClass {
    AtkObjectClass parent_class;
};

// The accessible of the drawing area itself. Its text and caret are not stored here but read from
// the area's PageCaret on each call, so they cannot drift from what the keys move.
struct MbPageDocument {
    GtkWidgetAccessible parent;
    GPtrArray* children;         // MbPageItem*, owned
    GtkWidget* named;            // not owned: the pane's outer widget outlives the area
    mossbright::PageArea* area;  // not owned: read only while the widget lives
    double top, zoom;            // the view: the page's pixel at its top, and its scale
};
struct MbPageDocumentClass {
    GtkWidgetAccessibleClass parent_class;
};

static void mb_page_item_text_init(AtkTextIface* iface);
static void mb_page_item_component_init(AtkComponentIface* iface);
static void mb_page_item_image_init(AtkImageIface* iface);
G_DEFINE_TYPE_WITH_CODE(MbPageItem, mb_page_item, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, mb_page_item_text_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, mb_page_item_component_init))

// A picture is an item that is also an image, so that screen readers and
// magnifiers find its size and place as an image's.
struct MbPageImage {
    MbPageItem parent;
};
struct MbPageImageClass {
    MbPageItemClass parent_class;
};
// Deriving from the item type brings its text and component interfaces along, so only AtkImage is
// added here.
G_DEFINE_TYPE_WITH_CODE(MbPageImage, mb_page_image, mb_page_item_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_IMAGE, mb_page_item_image_init))

static void mb_page_document_text_init(AtkTextIface* iface);
// GtkWidgetAccessible already implements AtkComponent, which mb_document_place relies on to find
// the area's origin; only the text interface is added.
G_DEFINE_TYPE_WITH_CODE(MbPageDocument, mb_page_document, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, mb_page_document_text_init))

static void mb_page_item_init(MbPageItem* item) {
    // The array owns one reference to each child and drops it when the child is removed or the
    // array is freed.
    item->children = g_ptr_array_new_with_free_func(g_object_unref);
    // An empty string rather than null, because the text functions measure and copy it without a
    // check.
    item->text = g_strdup("");
    item->index = -1;
    item->x = item->top = item->width = item->bottom = 0;
    // Starting as showing means that the first ShowIn notifies screen readers only of the items
    // that lie outside the view.
    item->showing = TRUE;
}

// Frees what the item owns before chaining up; the parent's finalize comes last because the object
// must not be touched after it.
static void mb_page_item_finalize(GObject* object) {
    auto* item = reinterpret_cast<MbPageItem*>(object);
    g_ptr_array_unref(item->children);
    g_free(item->text);
    G_OBJECT_CLASS(mb_page_item_parent_class)->finalize(object);
}

/// A new reference to child `index` of `children`, or nullptr.
static AtkObject* mb_ref_child_of(GPtrArray* children, gint index) {
    // The sign is tested first: cast to unsigned, -1 would become a huge index.
    if (index < 0 || static_cast<guint>(index) >= children->len) return nullptr;
    // ATK's ref_child hands the caller a reference of its own, so the array's must not be given
    // away.
    return ATK_OBJECT(g_object_ref(g_ptr_array_index(children, index)));
}

static gint mb_page_item_get_n_children(AtkObject* object) {
    return static_cast<gint>(reinterpret_cast<MbPageItem*>(object)->children->len);
}

static AtkObject* mb_page_item_ref_child(AtkObject* object, gint index) {
    return mb_ref_child_of(reinterpret_cast<MbPageItem*>(object)->children, index);
}

// Stored rather than searched for. It stays right because DescribePage replaces the whole tree and
// never inserts or removes single items.
static gint mb_page_item_get_index_in_parent(AtkObject* object) {
    return reinterpret_cast<MbPageItem*>(object)->index;
}

static AtkStateSet* mb_page_item_ref_state_set(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(mb_page_item_parent_class)->ref_state_set(object);
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    // ATK keeps two states apart: a line scrolled out of the pane is still visible in principle,
    // but it is not showing.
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

// Offsets count characters, not bytes, and a negative end means the end of the text. The end is
// put in range before the start is held to it, so a reversed range gives an empty string. With
// "añb", start 1 and end -1 become 1 and 3 and yield "ñb".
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

// Returns 0 for an offset outside the text; the check has to come before the pointer is stepped,
// which does not stop at the string's end.
static gunichar mb_page_item_get_character_at_offset(AtkText* text, gint offset) {
    const gchar* all = reinterpret_cast<MbPageItem*>(text)->text;
    if (offset < 0 || offset >= g_utf8_strlen(all, -1)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(all, offset));
}

// Lines have no caret of their own: -1 says so, and the document's text interface reports the real
// one.
static gint mb_page_item_get_caret_offset(AtkText*) {
    return -1;
}

/// The whole line for every granularity: a line of the page holds one
/// contact.
static gchar* mb_page_item_get_string_at_offset(AtkText* text, gint, AtkTextGranularity,
                                                gint* start, gint* end) {
    *start = 0;
    *end = mb_page_item_get_character_count(text);
    return g_strdup(reinterpret_cast<MbPageItem*>(text)->text);
}

static void mb_page_item_text_init(AtkTextIface* iface) {
    iface->get_text = mb_page_item_get_text;
    iface->get_character_count = mb_page_item_get_character_count;
    iface->get_character_at_offset = mb_page_item_get_character_at_offset;
    iface->get_caret_offset = mb_page_item_get_caret_offset;
    iface->get_string_at_offset = mb_page_item_get_string_at_offset;
}

/// The document an item belongs to, or nullptr once it was let go of.
static MbPageDocument* mb_document_of(AtkObject* object) {
    // A line finds the document in one step, a picture in two, by way of its line. DescribePage
    // cuts the parents of items it replaces, so an old item that a screen reader still holds ends
    // up at nullptr.
    for (AtkObject* up = atk_object_get_parent(object); up; up = atk_object_get_parent(up)) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(up, mb_page_document_get_type())) {
            return reinterpret_cast<MbPageDocument*>(up);
        }
    }
    return nullptr;
}

/// Where the box (`x`, `y`, `width`, `height`) of the page lies in `coords`,
/// as the pane shows it now.
static void mb_document_place(MbPageDocument* document, double x, double y, double width,
                              double height, AtkCoordType coords, gint* px, gint* py, gint* pw,
                              gint* ph) {
    gint ox = 0, oy = 0, ow = 0, oh = 0;
    // The area's own origin in the coordinates asked for. Only the vertical axis subtracts the
    // scroll position, as pages do not scroll sideways. At zoom 1.5 with the view's top at 100, a
    // box at y 140 lies (140 - 100) * 1.5 = 60 pixels below the origin; one above the view gets a
    // place above the area.
    atk_component_get_extents(ATK_COMPONENT(document), &ox, &oy, &ow, &oh, coords);
    *px = ox + static_cast<gint>(x * document->zoom);
    *py = oy + static_cast<gint>((y - document->top) * document->zoom);
    *pw = static_cast<gint>(width * document->zoom);
    *ph = static_cast<gint>(height * document->zoom);
}

// Computed anew on each call from the page's pixels and the document's current view, so scrolling
// needs no update of the items' boxes. An item without a document answers -1 for all four, ATK's
// sign that extents cannot be had.
static void mb_page_item_get_extents(AtkComponent* component, gint* x, gint* y, gint* width,
                                     gint* height, AtkCoordType coords) {
    auto* item = reinterpret_cast<MbPageItem*>(component);
    MbPageDocument* document = mb_document_of(ATK_OBJECT(component));
    if (!document) {
        *x = *y = *width = *height = -1;
        return;
    }
    mb_document_place(document, item->x, item->top, item->width, item->bottom - item->top, coords,
                      x, y, width, height);
}

static void mb_page_item_component_init(AtkComponentIface* iface) {
    iface->get_extents = mb_page_item_get_extents;
}

// Both functions are empty but needed: G_DEFINE_TYPE_WITH_CODE refers to them by name.
static void mb_page_image_init(MbPageImage*) {}
static void mb_page_image_class_init(MbPageImageClass*) {}

/// A broken picture's description is why it is broken; a shown one has none.
static const gchar* mb_page_image_get_description(AtkImage* image) {
    return atk_object_get_description(ATK_OBJECT(image));
}

// The extents function writes through all four pointers without a check, so the unwanted size
// needs somewhere to go.
static void mb_page_image_get_position(AtkImage* image, gint* x, gint* y, AtkCoordType coords) {
    gint width = 0, height = 0;
    mb_page_item_get_extents(ATK_COMPONENT(image), x, y, &width, &height, coords);
}

// The size is the same in any coordinate system, so the choice of window coordinates affects only
// the discarded position.
static void mb_page_image_get_size(AtkImage* image, gint* width, gint* height) {
    gint x = 0, y = 0;
    mb_page_item_get_extents(ATK_COMPONENT(image), &x, &y, width, height, ATK_XY_WINDOW);
}

static void mb_page_item_image_init(AtkImageIface* iface) {
    iface->get_image_description = mb_page_image_get_description;
    iface->get_image_position = mb_page_image_get_position;
    iface->get_image_size = mb_page_image_get_size;
}

/// The caret and text of a document whose area still lives; nullptr else.
static const mossbright::PageCaret* mb_document_caret(AtkText* text) {
    auto* document = reinterpret_cast<MbPageDocument*>(text);
    // A screen reader may hold the document longer than the widget lives. The area pointer is not
    // reset then, so the widget GTK still reports decides whether it may be followed. The pointer
    // itself is null until PageArea's constructor has set it.
    if (!document->area || !gtk_accessible_get_widget(GTK_ACCESSIBLE(text))) return nullptr;
    return &document->area->caret();
}

// Puts the end in range first, because std::clamp needs its upper bound to be no less than 0. In a
// text of 5 characters, start 7 and end -1 become 5 and 5, an empty string. The caller frees the
// result.
static gchar* mb_document_substring(const mossbright::PageCaret& caret, gint start, gint end) {
    const gint count = caret.CharacterCount();
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0, end);
    return g_utf8_substring(caret.text().c_str(), start, end);
}

static gchar* mb_page_document_get_text(AtkText* text, gint start, gint end) {
    const mossbright::PageCaret* caret = mb_document_caret(text);
    // Without a caret the answer is still an allocated string, since the caller frees what it
    // gets.
    return caret ? mb_document_substring(*caret, start, end) : g_strdup("");
}

static gint mb_page_document_get_character_count(AtkText* text) {
    const mossbright::PageCaret* caret = mb_document_caret(text);
    return caret ? caret->CharacterCount() : 0;
}

static gunichar mb_page_document_get_character_at_offset(AtkText* text, gint offset) {
    const mossbright::PageCaret* caret = mb_document_caret(text);
    if (!caret || offset < 0 || offset >= caret->CharacterCount()) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(caret->text().c_str(), offset));
}

static gint mb_page_document_get_caret_offset(AtkText* text) {
    const mossbright::PageCaret* caret = mb_document_caret(text);
    return caret ? caret->Offset() : 0;
}

static gboolean mb_page_document_set_caret_offset(AtkText* text, gint offset) {
    auto* document = reinterpret_cast<MbPageDocument*>(text);
    // This check also covers the use of the area below. The result is TRUE even if the caret
    // already stood at the offset; SetCaret then sends no notice.
    if (!mb_document_caret(text)) return FALSE;
    document->area->SetCaret(offset);
    return TRUE;
}

/// Whether the character at `offset` of `caret`'s text is a blank or a
/// line break, which end words.
static bool mb_is_blank(const mossbright::PageCaret& caret, gint offset) {
    return g_unichar_isspace(
        g_utf8_get_char(g_utf8_offset_to_pointer(caret.text().c_str(), offset)));
}

/// The span of `granularity` around `offset`, as AtkText's boundaries: a
/// line (and a sentence and a paragraph, which are lines here: a line holds
/// one contact) from its start to the next line's, a word from its start to
/// its end.
static void mb_document_span(const mossbright::PageCaret& caret, gint offset,
                             AtkTextGranularity granularity, gint* start, gint* end) {
    const gint count = caret.CharacterCount();
    // The count itself is allowed, as the caret can stand behind the last character; a character
    // span there is empty.
    offset = std::clamp(offset, 0, count);
    switch (granularity) {
        case ATK_TEXT_GRANULARITY_CHAR:
            *start = offset;
            *end = std::min(offset + 1, count);
            return;
        case ATK_TEXT_GRANULARITY_WORD: {
            // Looks back from the offset and ahead from it separately, so the blank right after a
            // word still belongs to that word. In "ab cd", offset 2 gives 0 to 2 and offset 3
            // gives 3 to 5. Between two blanks the span is empty.
            gint from = offset;
            while (from > 0 && !mb_is_blank(caret, from - 1)) --from;
            gint to = offset;
            while (to < count && !mb_is_blank(caret, to)) ++to;
            *start = from;
            *end = to;
            return;
        }
        default: {
            const int index = caret.LineAt(offset);
            if (index < 0) {
                *start = *end = 0;
                return;
            }
            // The extra 1 takes in the line break, and the minimum drops it on the last line,
            // which has none. A line starting at 4 with 3 characters ends at 8 if more text
            // follows, at 7 if the text ends there.
            const mossbright::PageCaret::Line& line = caret.lines()[index];
            *start = line.start;
            *end = std::min(line.start + line.length + 1, count);
            return;
        }
    }
}

static gchar* mb_page_document_get_string_at_offset(AtkText* text, gint offset,
                                                    AtkTextGranularity granularity, gint* start,
                                                    gint* end) {
    *start = *end = 0;
    const mossbright::PageCaret* caret = mb_document_caret(text);
    if (!caret) return g_strdup("");
    mb_document_span(*caret, offset, granularity, start, end);
    return mb_document_substring(*caret, *start, *end);
}

/// The older boundary calls, which AT-SPI still passes on: the start
/// boundaries as the granularities, the end boundaries from the end of
/// the unit before to the end of this one.
static gchar* mb_page_document_get_text_at_offset(AtkText* text, gint offset,
                                                  AtkTextBoundary boundary, gint* start,
                                                  gint* end) {
    // Line is the starting value, so the line and sentence boundaries fall through the default
    // case with it.
    AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_LINE;
    switch (boundary) {
        case ATK_TEXT_BOUNDARY_CHAR:
            granularity = ATK_TEXT_GRANULARITY_CHAR;
            break;
        case ATK_TEXT_BOUNDARY_WORD_START:
        case ATK_TEXT_BOUNDARY_WORD_END:
            granularity = ATK_TEXT_GRANULARITY_WORD;
            break;
        default:
            break;
    }
    *start = *end = 0;
    const mossbright::PageCaret* caret = mb_document_caret(text);
    if (!caret) return g_strdup("");
    mb_document_span(*caret, offset, granularity, start, end);
    // A word-start boundary runs to the start of the next word, so the blanks after the word are
    // added: in "ab cd", offset 0 gives 0 to 3 instead of 0 to 2.
    if (granularity == ATK_TEXT_GRANULARITY_WORD && boundary == ATK_TEXT_BOUNDARY_WORD_START) {
        while (*end < caret->CharacterCount() && mb_is_blank(*caret, *end)) ++*end;
    }
    // Moves the span from after the breaks to before them. In "abc", break, "def", the second
    // line's 4 to 7 becomes 3 to 7, taking the break before it; the first line's 0 to 4 becomes 0
    // to 3.
    if (boundary == ATK_TEXT_BOUNDARY_LINE_END || boundary == ATK_TEXT_BOUNDARY_SENTENCE_END) {
        if (*end > *start && mb_is_blank(*caret, *end - 1)) --*end;
        if (*start > 0) --*start;
    }
    return mb_document_substring(*caret, *start, *end);
}

static void mb_page_document_get_character_extents(AtkText* text, gint offset, gint* x, gint* y,
                                                   gint* width, gint* height, AtkCoordType coords) {
    *x = *y = *width = *height = 0;
    const mossbright::PageCaret* caret = mb_document_caret(text);
    if (!caret) return;
    const int index = caret->LineAt(offset);
    if (index < 0) return;
    const mossbright::PageCaret::Line& line = caret->lines()[index];
    // Offsets within the line index its character boxes, so characters must hold a box for each of
    // the line's length. The line break lies one past them and has no box: it gets a strip of no
    // width at the line's right edge, where a caret at the line's end would stand.
    const int inLine = offset - line.start;
    mossbright::PageCaret::Box box = line.box;
    if (inLine >= 0 && inLine < line.length) {
        box = line.characters[inLine];
    } else {
        box.x += box.width;
        box.width = 0;
    }
    mb_document_place(reinterpret_cast<MbPageDocument*>(text), box.x, box.y, box.width, box.height,
                      coords, x, y, width, height);
}

static void mb_page_document_get_range_extents(AtkText* text, gint start, gint end,
                                               AtkCoordType coords, AtkTextRectangle* rect) {
    rect->x = rect->y = rect->width = rect->height = 0;
    // The union grows from the first box that counts, not from zeros, which would pull its left
    // and top edges to the origin.
    bool first = true;
    gint left = 0, top = 0, right = 0, bottom = 0;
    for (gint k = start; k < end; ++k) {
        gint x, y, w, h;
        mb_page_document_get_character_extents(text, k, &x, &y, &w, &h, coords);
        // All zeros mean that the character could not be placed. A line break has no width but
        // keeps its line's height, so it still counts.
        if (w == 0 && h == 0) continue;
        if (first || x < left) left = x;
        if (first || y < top) top = y;
        if (first || x + w > right) right = x + w;
        if (first || y + h > bottom) bottom = y + h;
        first = false;
    }
    // Nothing was joined, as with an empty range: the answer is then the box at the start offset.
    if (first) {
        mb_page_document_get_character_extents(text, start, &rect->x, &rect->y, &rect->width,
                                               &rect->height, coords);
        return;
    }
    *rect = {left, top, right - left, bottom - top};
}

// Tries the characters in order. The boxes are half open, so a point on the edge two characters
// share belongs to the right one, and line breaks, having no width, are never hit. A point on no
// character gives -1, as does a document whose widget is gone, since its count is 0.
static gint mb_page_document_get_offset_at_point(AtkText* text, gint x, gint y,
                                                 AtkCoordType coords) {
    const gint count = mb_page_document_get_character_count(text);
    for (gint k = 0; k < count; ++k) {
        gint cx, cy, cw, ch;
        mb_page_document_get_character_extents(text, k, &cx, &cy, &cw, &ch, coords);
        if (x >= cx && x < cx + cw && y >= cy && y < cy + ch) return k;
    }
    return -1;
}

static gint mb_page_document_get_n_selections(AtkText*) {
    return 0;
}

// Nothing can be selected, so no text is returned and both ends stand at the caret.
static gchar* mb_page_document_get_selection(AtkText* text, gint, gint* start, gint* end) {
    *start = *end = mb_page_document_get_caret_offset(text);
    return nullptr;
}

/// The whole text is one run: it has no attributes of its own.
static AtkAttributeSet* mb_page_document_get_run_attributes(AtkText* text, gint, gint* start,
                                                            gint* end) {
    *start = 0;
    *end = mb_page_document_get_character_count(text);
    return nullptr;
}

static void mb_page_document_text_init(AtkTextIface* iface) {
    iface->get_run_attributes = mb_page_document_get_run_attributes;
    iface->get_text = mb_page_document_get_text;
    iface->get_character_count = mb_page_document_get_character_count;
    iface->get_character_at_offset = mb_page_document_get_character_at_offset;
    iface->get_caret_offset = mb_page_document_get_caret_offset;
    iface->set_caret_offset = mb_page_document_set_caret_offset;
    iface->get_string_at_offset = mb_page_document_get_string_at_offset;
    iface->get_text_at_offset = mb_page_document_get_text_at_offset;
    iface->get_character_extents = mb_page_document_get_character_extents;
    iface->get_range_extents = mb_page_document_get_range_extents;
    iface->get_offset_at_point = mb_page_document_get_offset_at_point;
    iface->get_n_selections = mb_page_document_get_n_selections;
    iface->get_selection = mb_page_document_get_selection;
}

// A zoom of 1 and a top of 0 hold until the first ShowView. The two pointers are filled in by
// PageArea's constructor, and the methods that use them allow for null.
static void mb_page_document_init(MbPageDocument* document) {
    document->children = g_ptr_array_new_with_free_func(g_object_unref);
    document->named = nullptr;
    document->area = nullptr;
    document->top = 0;
    document->zoom = 1;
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

// A name set on the document itself wins. Otherwise it takes the outer widget's, so that a name
// given to the pane is also read when focus is on the area inside it.
static const gchar* mb_page_document_get_name(AtkObject* object) {
    const gchar* own = ATK_OBJECT_CLASS(mb_page_document_parent_class)->get_name(object);
    if (own && *own) return own;
    GtkWidget* named = reinterpret_cast<MbPageDocument*>(object)->named;
    return named ? atk_object_get_name(gtk_widget_get_accessible(named)) : own;
}

/// A text a user reads and cannot change, of many lines, as a read-only
/// text view says of itself.
static AtkStateSet* mb_page_document_ref_state_set(AtkObject* object) {
    // The parent class returns a set the caller owns, so states can be added to it and the same
    // reference passed on.
    AtkStateSet* states = ATK_OBJECT_CLASS(mb_page_document_parent_class)->ref_state_set(object);
    atk_state_set_add_state(states, ATK_STATE_MULTI_LINE);
    atk_state_set_add_state(states, ATK_STATE_READ_ONLY);
    return states;
}

static void mb_page_document_class_init(MbPageDocumentClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = mb_page_document_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->ref_state_set = mb_page_document_ref_state_set;
    atk->get_n_children = mb_page_document_get_n_children;
    atk->ref_child = mb_page_document_ref_child;
    atk->get_name = mb_page_document_get_name;
}

}  // extern "C"

namespace mossbright {
namespace {

// Makes an item for a line or a picture and returns it with one reference, which the caller passes
// to a children array. The index has to equal the item's place in that array. The box is in page
// pixels; its height is turned into a bottom edge for the comparisons in ShowIn.
MbPageItem* NewItem(AtkObject* parent, int index, AtkRole role, const std::string& name,
                    const std::string& text, const PageCaret::Box& box) {
    // Only the image type implements AtkImage, so the role decides the GType and not just the
    // label.
    const GType type = role == ATK_ROLE_IMAGE ? mb_page_image_get_type() : mb_page_item_get_type();
    auto* item = static_cast<MbPageItem*>(g_object_new(type, nullptr));
    AtkObject* object = ATK_OBJECT(item);
    atk_object_set_role(object, role);
    atk_object_set_name(object, name.c_str());
    atk_object_set_parent(object, parent);
    g_free(item->text);
    item->text = g_strdup(text.c_str());
    item->index = index;
    item->x = box.x;
    item->top = box.y;
    item->width = box.width;
    item->bottom = box.y + box.height;
    return item;
}

/// Tells screen readers whether `item` lies in the view from `top` to
/// `bottom`, when that changed.
void ShowIn(MbPageItem* item, double top, double bottom) {
    // Both the item and the view are in page pixels. Touching edges do not count: an item from 0
    // to 20 is not showing in a view that starts at 20.
    const gboolean showing = item->bottom > top && item->top < bottom;
    if (showing == item->showing) return;
    item->showing = showing;
    atk_object_notify_state_change(ATK_OBJECT(item), ATK_STATE_SHOWING, showing);
}

// Runs on the widget class, before the area's accessible is made, so that
// gtk_widget_get_accessible creates an MbPageDocument for it.
void ClassInit(void* klass, void*) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), mb_page_document_get_type());
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_DOCUMENT_FRAME);
}

}  // namespace

PageAreaClassInit::PageAreaClassInit() : Glib::ExtraClassInit(ClassInit) {}

PageArea::PageArea(Gtk::Widget& named, PictureNamer name)
    : Glib::ObjectBase("MossbrightPageArea"), name_(std::move(name)) {
    auto* document =
        reinterpret_cast<MbPageDocument*>(gtk_widget_get_accessible(GTK_WIDGET(gobj())));
    // The cast above proves nothing by itself; the pointer is used only once the type matches.
    // DescribePage and ShowView make the same test.
    if (G_TYPE_CHECK_INSTANCE_TYPE(document, mb_page_document_get_type())) {
        document->named = named.gobj();
        document->area = this;
    }
}

// Replaces the whole tree with one for the given page; a null page leaves it empty. Any layout
// that moves lines has to come through here, because the items and the caret keep copies of the
// boxes.
void PageArea::DescribePage(const PageLayout* page) {
    AtkObject* object = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
    if (!G_TYPE_CHECK_INSTANCE_TYPE(object, mb_page_document_get_type())) return;
    auto* document = reinterpret_cast<MbPageDocument*>(object);
    // Goes from the last line to the first, so that each index announced is still right for a
    // listener that removes as it is told: three lines go as 2, 1, 0. The array is emptied only
    // afterwards, which keeps the items alive during their signals.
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
    g_ptr_array_set_size(document->children, 0);
    const std::vector<PageLayout::Line> lines =
        page ? page->Lines() : std::vector<PageLayout::Line>{};
    // Has to come before the loop, which takes each line's box from the caret by the same index.
    // That relies on the caret holding one line for each line of the page, in the same order.
    caret_.SetLines(lines, name_);
    int index = 0;
    for (const PageLayout::Line& line : lines) {
        std::string text;
        for (const PageLayout::Piece& piece : line) {
            // Joins the pieces of text with single spaces, so "Bob" and "(away)" become "Bob
            // (away)". Pictures add nothing; a line of pictures alone has an empty name and speaks
            // through its children.
            if (!piece.image) text += (text.empty() ? "" : " ") + piece.text;
        }
        MbPageItem* paragraph =
            NewItem(object, index, ATK_ROLE_PARAGRAPH, text, text, caret_.lines()[index].box);
        ++index;
        int inner = 0;
        for (const PageLayout::Piece& piece : line) {
            if (!piece.image) continue;
            // Without a namer the picture's own text serves as its name.
            const std::string named = name_ ? name_(piece.text) : piece.text;
            // Pictures are counted apart from text pieces: in a line of picture, text, picture
            // they get 0 and 1, which are their places in the paragraph's children.
            MbPageItem* image = NewItem(ATK_OBJECT(paragraph), inner++, ATK_ROLE_IMAGE, named, "",
                                        {piece.x, piece.y, piece.width, piece.height});
            if (!piece.failure.empty()) {
                atk_object_set_description(ATK_OBJECT(image), piece.failure.c_str());
            }
            // The array takes over the reference from NewItem, so none is dropped here.
            g_ptr_array_add(paragraph->children, image);
        }
        g_ptr_array_add(document->children, paragraph);
        // Announced only once the line is in the array with its pictures attached, so a listener
        // that asks for it at once finds it complete. The index was already advanced, hence the
        // minus 1.
        g_signal_emit_by_name(object, "children-changed::add", index - 1, paragraph);
    }
}

// Takes the view's edges in page pixels, stores them for the placing of boxes, and updates which
// lines and pictures are showing. It has to run after each scroll and each layout.
void PageArea::ShowView(double top, double bottom) {
    AtkObject* object = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
    if (!G_TYPE_CHECK_INSTANCE_TYPE(object, mb_page_document_get_type())) return;
    auto* document = reinterpret_cast<MbPageDocument*>(object);
    document->top = top;
    // Recovers the zoom from the two heights: 600 screen pixels showing 400 of the page give 1.5.
    // An empty view leaves the last zoom in place rather than dividing by zero.
    if (bottom > top) document->zoom = get_allocated_height() / (bottom - top);
    GPtrArray* lines = document->children;
    for (guint k = 0; k < lines->len; ++k) {
        auto* line = static_cast<MbPageItem*>(g_ptr_array_index(lines, k));
        ShowIn(line, top, bottom);
        for (guint i = 0; i < line->children->len; ++i) {
            ShowIn(static_cast<MbPageItem*>(g_ptr_array_index(line->children, i)), top, bottom);
        }
    }
}

// Moves the caret for a key and tells the pane how far to scroll along. The page argument is one
// page step in page pixels. False hands the key on to other handlers, as for combinations with Alt
// and for Ctrl with keys other than Home and End.
bool PageArea::CaretKey(const GdkEventKey* event, double page) {
    if ((event->state & GDK_MOD1_MASK) != 0) return false;
    const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    const int line = caret_.LineIndex();
    // Taken before the move, since the distance to follow is measured from it.
    const double top = line < 0 ? 0 : caret_.lines()[line].box.y;
    bool moved = false;
    bool paging = false;  // the view follows the caret by as much as it moved
    switch (event->keyval) {
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            if (ctrl) return false;
            moved = caret_.MoveLines(-1);
            break;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            if (ctrl) return false;
            moved = caret_.MoveLines(1);
            break;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            if (ctrl) return false;
            moved = caret_.MoveToLineAt(top - page);
            paging = true;
            break;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
        case GDK_KEY_space:
            if (ctrl) return false;
            moved = caret_.MoveToLineAt(top + page);
            paging = true;
            break;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            moved = ctrl ? caret_.MoveTo(0) : caret_.MoveToLineStart();
            break;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            moved = ctrl ? caret_.MoveTo(caret_.CharacterCount()) : caret_.MoveToLineEnd();
            break;
        default:
            return false;
    }
    const int now = caret_.LineIndex();
    // Measures the distance between the two lines, not the page step, so the caret keeps its
    // height in the pane. From a line at 100 with a step of 360, landing on a line at 455 scrolls
    // by 355.
    double follow = paging && now >= 0 ? caret_.lines()[now].box.y - top : 0;
    // To the text's ends, the view goes to the page's, margins and all.
    if (ctrl) follow = caret_.Offset() == 0 ? -HUGE_VAL : HUGE_VAL;
    // With Ctrl, only Home and End get this far. Their infinite distance works because
    // BrowserPane's FollowCaret clamps the sum to the scroll range, which gives its top or its
    // bottom.
    if (moved) CaretMoved(follow);
    // The key counts as handled even if the caret could not move, so that Down on the last line
    // does not pass to another handler.
    return true;
}

// The way in for screen readers. A distance of 0 scrolls only as much as brings the caret's line
// into view.
void PageArea::SetCaret(int offset) {
    if (caret_.MoveTo(offset)) CaretMoved(0);
}

void PageArea::CaretMoved(double follow) {
    queue_draw();
    const int line = caret_.LineIndex();
    // Comes before the signal: scrolling runs ShowView at once, so a screen reader that answers
    // the signal by asking for extents gets them for the new position.
    if (follow_ && line >= 0) follow_(caret_.lines()[line].box, follow);
    g_signal_emit_by_name(gtk_widget_get_accessible(GTK_WIDGET(gobj())), "text-caret-moved",
                          caret_.Offset());
}

// Expects a context in screen pixels, not scaled to the page, and does the scaling itself so that
// it can round to whole pixels.
void PageArea::DrawCaretLine(cairo_t* cr, double top, double zoom, double rgb) const {
    const int line = caret_.LineIndex();
    if (line < 0) return;
    const PageCaret::Box& box = caret_.lines()[line].box;
    // Whole pixels around the line, a pixel clear of its pictures, so that
    // the line stays sharp and covers none of them.
    const double x = std::floor(box.x * zoom) - 1.5;
    // The half puts the line through the middle of a row, so a stroke one pixel wide fills that
    // row exactly. For a box at 210 with the top at 200 and zoom 1.5, 15 - 1.5 = 13.5: row 13 is
    // drawn and row 14 stays clear.
    const double y = std::floor((box.y - top) * zoom) - 1.5;
    // Rounding up and adding 3 makes up for the 1.5 taken off in front and leaves the same clear
    // pixel behind the box.
    const double width = std::ceil(box.width * zoom) + 3;
    const double height = std::ceil(box.height * zoom) + 3;
    cairo_save(cr);
    cairo_set_source_rgb(cr, rgb, rgb, rgb);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x, y, width, height);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace mossbright
