// The toolkit's floor for the pane benchmark through the C++ binding the
// program's windows use: the same window as floor_gtk.c (a menu bar with a
// View menu, a Japanese label, three drawing areas where the panes are),
// written with gtkmm. Like the program, it keeps GTK from probing GL.

#include <glib.h>

#include <gtkmm.h>

#include <array>

namespace {

struct Pane {
    int x, y, width, height;
};

constexpr std::array<Pane, 3> Panes = {
    {{16, 24, 97, 201}, {128, 24, 97, 201}, {240, 24, 177, 201}}};

class FloorWindow : public Gtk::Window {
  public:
    FloorWindow() {
        set_title("floor_gtkmm");
        set_resizable(false);
        view_menu_.append(refresh_item_);
        view_item_.set_submenu(view_menu_);
        menu_bar_.append(view_item_);
        fixed_.set_size_request(434, 243);
        fixed_.put(label_, 16, 4);
        for (std::size_t i = 0; i < Panes.size(); ++i) {
            areas_[i].set_size_request(Panes[i].width, Panes[i].height);
            fixed_.put(areas_[i], Panes[i].x, Panes[i].y);
        }
        box_.pack_start(menu_bar_, Gtk::PACK_SHRINK);
        box_.pack_start(fixed_, Gtk::PACK_SHRINK);
        add(box_);
        show_all();
    }

  private:
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
    Gtk::MenuBar menu_bar_;
    Gtk::MenuItem view_item_{"表示(_V)", true};
    Gtk::Menu view_menu_;
    Gtk::MenuItem refresh_item_{"今すぐ更新(_R)", true};
    Gtk::Fixed fixed_;
    Gtk::Label label_{"ICQ 友達"};
    std::array<Gtk::DrawingArea, 3> areas_;
};

}  // namespace

int main(int argc, char** argv) {
    g_setenv("GDK_GL", "disable", TRUE);
    Gtk::Main kit(argc, argv);
    FloorWindow window;
    Gtk::Main::run(window);
    return 0;
}
