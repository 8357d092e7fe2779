// The four windows and the save-failure message as a user meets them, each
// shown on its own on a real X server: every control is found by its
// layout name, no window can be minimised or maximised, and at every text
// scale no text is cut by its own box or drawn under another control.
#include <glibmm/main.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/FormLayout.h"
#include "platform/gtk/Shell.h"
#include "roster/Roster.h"
#include "support/CaseNames.h"
#include "ui/EditorBench.h"
#include "ui/ProgramPanes.h"
#include "ui/frmMain.h"
#include "ui/frmVer.h"

namespace mossbright::test {
namespace {

/// Waits until `window` is on the screen with its size settled.
void WaitUntilShown(Gtk::Window& window) {
    for (int tries = 0; tries < 500 && !window.get_mapped(); ++tries) Drain(10);
    ASSERT_TRUE(window.get_mapped()) << window.get_title();
    Settle();
}

/// Builds the window called `which` ("main", "editor", "add", "about" or
/// "message"), shows it and runs `inspect` on it, then takes it down.
class WindowBench {
  public:
    WindowBench() {
        ClearRoster();
        // A few contacts, so that the lists show lines.
        AddContact(ICQ, "12345678", "山田太郎");
        AddContact(Yahoo, "taro_yamada", "Taro");
        AddContact(Odigo, "4242", "花子");
    }
    ~WindowBench() { ClearRoster(); }

    void With(const std::string& which, const std::function<void(Gtk::Window&)>& inspect) {
        if (which == "message") {
            WithMessage(inspect);
            return;
        }
        Gtk::Window& window = Make(which);
        window.show();
        WaitUntilShown(window);
        inspect(window);
        window.hide();
        Drain();
    }

  private:
    Gtk::Window& Make(const std::string& which) {
        if (which == "main") {
            main_ =
                std::make_unique<frmMain>([this] { return panes_.Create(); }, frmMain::Commands{});
            return *main_;
        }
        if (which == "editor") return editors_.Editor().Get();
        if (which == "add") return editors_.AddDialog().Get();
        about_ = std::make_unique<frmVer>(opener_);
        return *about_;
    }

    // The message runs its own modal loop; it is looked at from inside it.
    void WithMessage(const std::function<void(Gtk::Window&)>& inspect) {
        Gtk::Window owner;
        Glib::signal_idle().connect_once([&] {
            for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
                auto* message = dynamic_cast<Gtk::MessageDialog*>(window);
                if (message == nullptr) continue;
                WaitUntilShown(*message);
                inspect(*message);
                message->response(Gtk::RESPONSE_OK);
            }
        });
        ShowWriteFailure(owner, "/home/user/.local/share/mossbright/mb.inf",
                         "No space left on device");
    }

    ProgramPanes panes_;
    DesktopOpener opener_;
    std::unique_ptr<frmMain> main_;
    EditorWindows editors_{[] {}};
    std::unique_ptr<frmVer> about_;
};

struct NamesCase {
    const char* window;
    std::vector<std::string> names;
};

void PrintTo(const NamesCase& c, std::ostream* out) {
    *out << c.window;
}

class ControlNames : public testing::TestWithParam<NamesCase> {};

// Tests and accessibility tools find a control by the name it has in the
// window's layout.
TEST_P(ControlNames, EveryControlCarriesItsLayoutName) {
    WindowBench bench;
    bench.With(GetParam().window, [](Gtk::Window& window) {
        for (const std::string& name : GetParam().names) {
            SCOPED_TRACE(name);
            Gtk::Widget* control = FindWidget(window, name);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->get_visible());
        }
    });
}

std::vector<std::string> Indexed(const std::string& array, int count) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back(array + "(" + std::to_string(k) + ")");
    return names;
}

std::vector<std::string> Join(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ControlNames,
    testing::Values(NamesCase{"main", Join(Indexed("mnuAutoReload", 4),
                                           {"Label1", "Label2", "Label3", "Label4", "WebBrowser1",
                                            "WebBrowser2", "WebBrowser3", "Line1", "Line2",
                                            "mnuEdit", "mnuAdd", "mnuView", "mnuAutoRe",
                                            "mnuReload", "mnuHelp", "mnuWS", "mnuVer"})},
                    NamesCase{"editor", Join(Indexed("DelButton", 3),
                                             {"Label1", "Label2", "Label3", "List1", "List2",
                                              "List3", "Command1", "Command2", "Command4"})},
                    NamesCase{"add", Join(Indexed("Option1", 3),
                                          {"Text1", "Label1", "Text2", "Command1", "Command2"})},
                    NamesCase{"about",
                              {"VerPicture1", "VerLabel1", "VerLabel2", "VerLabel3", "VerLabel4",
                               "VerLabel5", "MailLabel", "Line1", "Line2", "frmVerOK"}}),
    [](const auto& info) { return std::string(info.param.window); });

/// The window's _MOTIF_WM_HINTS as the window manager reads them: flags,
/// functions, decorations, input mode, status. Empty when not set.
std::vector<long> MotifHints(Gtk::Window& window) {
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    const GdkAtom hints = gdk_atom_intern_static_string("_MOTIF_WM_HINTS");
    if (!gdk_property_get(window.get_window()->gobj(), hints, GDK_NONE, 0, 5 * sizeof(long), false,
                          &type, &format, &length, &data)) {
        return {};
    }
    // Items of format 32 arrive as longs.
    const auto* items = reinterpret_cast<const long*>(data);
    std::vector<long> values(items, items + length / sizeof(long));
    g_free(data);
    return values;
}

class FrameHints : public testing::TestWithParam<const char*> {};

// No window offers minimise or maximise, nor resizing; each keeps its close
// box and can be moved.
TEST_P(FrameHints, NoWindowCanBeMinimisedOrMaximised) {
    constexpr long Functions = 1, Decorations = 2;  // flags
    constexpr long Move = 4, Close = 32;  // functions; not Resize 2, Minimise 8, Maximise 16
    constexpr long ResizeHandles = 4, MinimiseBox = 32, MaximiseBox = 64;
    WindowBench bench;
    bench.With(GetParam(), [](Gtk::Window& window) {
        const std::vector<long> hints = MotifHints(window);
        ASSERT_EQ(hints.size(), 5u);
        ASSERT_TRUE(hints[0] & Functions);
        EXPECT_EQ(hints[1], Move | Close);
        ASSERT_TRUE(hints[0] & Decorations);
        EXPECT_FALSE(hints[2] & (ResizeHandles | MinimiseBox | MaximiseBox));
        EXPECT_FALSE(window.get_resizable());
    });
}

INSTANTIATE_TEST_SUITE_P(Windows, FrameHints,
                         testing::Values("main", "editor", "add", "about", "message"),
                         [](const auto& info) { return std::string(info.param); });

/// A rectangle in the coordinates of a window's client area.
struct Box {
    int x, y, width, height;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool Contains(const Box& other) const {
        return other.x >= x && other.y >= y && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    bool Overlaps(const Box& other) const {
        return other.x < right() && x < other.right() && other.y < bottom() && y < other.bottom();
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.width << "x" << box.height << "+" << box.x << "+" << box.y;
}

Box BoxOf(Gtk::Widget& widget, Gtk::Window& window) {
    int x = 0, y = 0;
    widget.translate_coordinates(window, 0, 0, x, y);
    return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
}

/// Where the label's text lies: its Pango layout's ink (what is drawn) or
/// logical extents (the lines' full advance and height).
Box TextOf(Gtk::Label& label, Gtk::Window& window, bool ink = true) {
    int offsetX = 0, offsetY = 0;
    label.get_layout_offsets(offsetX, offsetY);
    Pango::Rectangle inked, logical;
    label.get_layout()->get_pixel_extents(inked, logical);
    const Pango::Rectangle& text = ink ? inked : logical;
    // The offsets are in the coordinates of the label's GDK window, as its
    // allocation is.
    const Gtk::Allocation place = label.get_allocation();
    int x = 0, y = 0;
    label.translate_coordinates(window, offsetX - place.get_x() + text.get_x(),
                                offsetY - place.get_y() + text.get_y(), x, y);
    return {x, y, text.get_width(), text.get_height()};
}

/// One control as the user sees it, and the texts drawn in it.
struct Control {
    Gtk::Widget* widget;
    std::vector<Gtk::Label*> texts;
};

void CollectTexts(Gtk::Widget& widget, std::vector<Gtk::Label*>& texts) {
    if (!widget.get_mapped()) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : container->get_children()) CollectTexts(*child, texts);
    }
}

bool HasLayoutName(Gtk::Widget& widget) {
    const std::string name = widget.get_name();
    return name.rfind("gtkmm__", 0) != 0 && name.rfind("Gtk", 0) != 0;
}

/// The controls on the screen under `widget`: every named control, button,
/// menu item, scrolled list and plain widget, taken whole; other
/// containers only hold them.
void CollectControls(Gtk::Widget& widget, std::vector<Control>& controls) {
    if (!widget.get_mapped()) return;
    auto* container = dynamic_cast<Gtk::Container*>(&widget);
    const bool whole =
        container == nullptr || HasLayoutName(widget) || dynamic_cast<Gtk::Button*>(&widget) ||
        dynamic_cast<Gtk::MenuItem*>(&widget) || dynamic_cast<Gtk::ScrolledWindow*>(&widget);
    if (!whole) {
        for (Gtk::Widget* child : container->get_children()) CollectControls(*child, controls);
        return;
    }
    Control control{&widget, {}};
    CollectTexts(widget, control.texts);
    controls.push_back(control);
}

std::string Describe(Gtk::Widget& widget) {
    if (HasLayoutName(widget)) return widget.get_name();
    std::vector<Gtk::Label*> texts;
    CollectTexts(widget, texts);
    return std::string(widget.get_name()) +
           (texts.empty() ? "" : " \"" + texts[0]->get_text() + "\"");
}

/// Every text of the window against its own control and the others: its
/// lines fit inside its control, and what it draws stays inside the window
/// and under no other control. (A glyph's ink may stand a pixel outside
/// its line, as the "Y" of "Yahoo!" does on the left.)
void ExpectEveryTextFits(Gtk::Window& window) {
    std::vector<Control> controls;
    CollectControls(*window.get_child(), controls);
    const Box client{0, 0, window.get_allocated_width(), window.get_allocated_height()};
    int texts = 0;
    for (const Control& control : controls) {
        const Box own = BoxOf(*control.widget, window);
        for (Gtk::Label* label : control.texts) {
            if (label->get_text().empty()) continue;
            ++texts;
            const Box text = TextOf(*label, window);
            const Box lines = TextOf(*label, window, false);
            SCOPED_TRACE(Describe(*control.widget) + " text " + label->get_text());
            EXPECT_TRUE(own.Contains(lines)) << "text " << lines << " cut by its box " << own;
            EXPECT_TRUE(client.Contains(text)) << "text " << text << " cut by the window";
            for (const Control& other : controls) {
                if (other.widget == control.widget) continue;
                const Box neighbour = BoxOf(*other.widget, window);
                EXPECT_FALSE(neighbour.Overlaps(text))
                    << "text " << text << " under " << Describe(*other.widget) << " " << neighbour;
            }
        }
    }
    EXPECT_GT(texts, 0) << "no text measured";
}

template <class T>
T* FindKind(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (Gtk::Widget* child : container->get_children()) {
            if (T* found = FindKind<T>(*child)) return found;
        }
    }
    return nullptr;
}

struct ScaleCase {
    const char* window;
    const char* variable;  ///< GDK_DPI_SCALE (text scale) or GDK_SCALE (whole pixels)
    const char* value;
    double dpi;         ///< the font resolution it gives
    int width, height;  ///< the client area in twips; 0 for a window without a layout
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.window << " " << c.variable << "=" << c.value;
}

// Set in the child process that measures one case.
constexpr const char* ChildMark = "MOSSBRIGHT_SCALE_CASE";

/// Runs the current test again in a child process with `variable` set to
/// `value`: GTK reads it once, when it starts.
void RunInChildWith(const char* variable, const char* value) {
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
    std::vector<std::string> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string setting = *entry;
        const std::string name = setting.substr(0, setting.find('='));
        if (name != variable && name != ChildMark) envp.push_back(setting);
    }
    envp.push_back(std::string(variable) + "=" + value);
    envp.push_back(std::string(ChildMark) + "=1");
    std::string out, err;
    int status = -1;
    Glib::spawn_sync("", std::vector<std::string>{"/proc/self/exe", filter}, envp,
                     Glib::SPAWN_DEFAULT, {}, &out, &err, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << err;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out << err;
}

class TextScale : public testing::TestWithParam<ScaleCase> {};

// Positions and sizes follow the font resolution (twips x dpi / 1440), so
// that at every text scale each caption, label and button text stays inside
// its control and the window and runs under no other control.
TEST_P(TextScale, EveryTextFitsItsControlAndMissesItsNeighbours) {
    const ScaleCase& c = GetParam();
    if (getenv(ChildMark) == nullptr) {
        RunInChildWith(c.variable, c.value);
        return;
    }
    ASSERT_EQ(FontResolution(Gdk::Screen::get_default()), c.dpi);
    WindowBench bench;
    bench.With(c.window, [&](Gtk::Window& window) {
        if (c.width > 0) {
            const Form* form = FindKind<Form>(window);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->get_allocated_width(), TwipsToPixels(c.width, c.dpi));
            EXPECT_EQ(form->get_allocated_height(), TwipsToPixels(c.height, c.dpi));
        }
        if (std::string(c.variable) == "GDK_SCALE") {
            EXPECT_EQ(window.get_scale_factor(), std::atoi(c.value));
        }
        ExpectEveryTextFits(window);
        if (std::string(c.window) == "add") {
            // The stored layout lets the name box (from 720 twips) start
            // inside the "Name" label's box (240 to 855): the text must end
            // before the box begins.
            const Box name = TextOf(Find<Gtk::Label>(window, "Label1"), window);
            EXPECT_LE(name.right(), BoxOf(Find<Gtk::Entry>(window, "Text2"), window).x);
        }
    });
}

struct WindowSize {
    const char* window;
    int width, height;
};
constexpr WindowSize Windows[] = {
    {"main", 6510, 3645},  {"editor", 6420, 3870}, {"add", 3540, 2190},
    {"about", 5910, 2460}, {"message", 0, 0},
};

std::vector<ScaleCase> ScaleCases() {
    std::vector<ScaleCase> cases;
    const struct {
        const char* variable;
        const char* value;
        double dpi;
    } scales[] = {{"GDK_DPI_SCALE", "1.0", 96},
                  {"GDK_DPI_SCALE", "1.25", 120},
                  {"GDK_DPI_SCALE", "1.5", 144},
                  {"GDK_DPI_SCALE", "2.0", 192},
                  {"GDK_SCALE", "2", 96}};
    for (const WindowSize& window : Windows) {
        for (const auto& scale : scales) {
            cases.push_back({window.window, scale.variable, scale.value, scale.dpi, window.width,
                             window.height});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scales, TextScale, testing::ValuesIn(ScaleCases()), [](const auto& info) {
    return TestName(std::string(info.param.window) + "_" + info.param.variable + "_" +
                    info.param.value);
});

}  // namespace
}  // namespace mossbright::test
