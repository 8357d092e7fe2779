#pragma once

#include <gtkmm/container.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/fixed.h>
#include <gtkmm/window.h>

#include <functional>
#include <vector>

namespace mossbright {

/// Twips per inch: the unit the window layouts are kept in.
inline constexpr int TwipsPerInch = 1440;

/// The resolution the layouts were drawn at: 15 twips a pixel.
inline constexpr double LayoutDpi = 96;

/// Pixels for a position in twips at `dpi`: twips × dpi / 1440, rounded
/// down. The one conversion every window uses; a size is the difference of
/// its converted edges, so that places that meet in twips meet in pixels.
int TwipsToPixels(int twips, double dpi = LayoutDpi);

/// One pixel high line in a colour of the desktop theme. Two of them, the
/// shadow directly above the highlight, draw an etched rule (see
/// Form::PlaceEtchedRule).
class RuleLine : public Gtk::DrawingArea {
  public:
    enum Shade { Shadow, Highlight };
    explicit RuleLine(Shade shade) : shade_(shade) {}

  protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  private:
    Shade shade_;
};

/// The resolution GTK renders text at on `screen`: the screen's font
/// resolution, which carries Xft.dpi, the desktop's text-scaling factor and
/// GDK_DPI_SCALE; 96 when the screen sets none. GDK_SCALE is not in it: GDK
/// scales whole pixels for a dense screen by itself.
double FontResolution(const Glib::RefPtr<Gdk::Screen>& screen);

/// A window's client area, laid out in twips as the window was drawn, at
/// the resolution its text is rendered at, so that controls grow with their
/// text (as forms did under the classic desktop's large fonts); when the
/// resolution changes, every placement is made again. It keeps its size
/// whatever its controls ask for: the windows neither grow with a long
/// text nor can be resized.
class Form : public Gtk::Fixed {
  public:
    /// A client area of `width` × `height` twips.
    Form(int width, int height);
    ~Form() override;

    /// Puts `control` at `left`, `top` with the least size `width` ×
    /// `height`, all in twips. A control whose content needs more keeps its
    /// natural size rather than being cut.
    void Place(Gtk::Widget& control, int left, int top, int width, int height);

    /// Gives `control`, kept in a box on the form rather than on the form
    /// itself, the least size `width` × `height` twips; -1 leaves that side
    /// to the control.
    void Size(Gtk::Widget& control, int width, int height);

    /// Runs `apply` now and at every change of resolution, for a size the
    /// placements above do not cover, such as a box's spacing or a picture;
    /// `apply` reads lengths through Pixels and Dpi.
    void OnScale(std::function<void()> apply);

    /// An etched rule from `left` to `right` (cut at the form's right edge):
    /// `highlight` on the row of `top`, `shadow` on the row directly above,
    /// so that the two lines touch at any resolution.
    void PlaceEtchedRule(RuleLine& shadow, RuleLine& highlight, int left, int right, int top);

    /// Pixels for a length or position in twips on this form.
    int Pixels(int twips) const { return TwipsToPixels(twips, dpi_); }

    /// The resolution the form is laid out at now.
    double Dpi() const { return dpi_; }

  protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) override;

  private:
    void Follow(const Glib::RefPtr<Gdk::Screen>& screen);
    void Rescale();

    sigc::connection resolutionChanged_;
    int width_;
    int height_;
    double dpi_ = LayoutDpi;
    std::vector<std::function<void()>> placements_;
};

/// Sets `widget` in the 9-point dialog font the layouts were measured in
/// (VL PGothic, from Debian's fonts-vlgothic, where it is installed).
void UseDialogFont(Gtk::Widget& widget);

/// Lets the buttons, option buttons and text boxes under `root` take the
/// small sizes of a classic dialog layout (a 17-pixel square button, an
/// 18-pixel text box); the theme's padding and minimum heights would
/// otherwise make every control taller than its place. Also sets the dialog
/// font on every widget. Call once all controls have been added.
void UseCompactControls(Gtk::Widget& root);

/// Gives `window` a fixed frame: a title bar with the close box and the
/// window menu, but no minimise or maximise box, and no resizing (as Motif
/// hints, which window managers on X honour). Call before it is realized.
void KeepFrameFixed(Gtk::Window& window);

/// Gives `window` the fixed tool-window frame of the secondary windows:
/// caption `title`, a narrow title bar (the utility type), no task-bar or
/// pager entry, not resizable, no minimise or maximise (KeepFrameFixed);
/// assistive technologies read it as a dialog (ShowAsDialog).
void SetUpToolWindow(Gtk::Window& window, const char* title);

/// Makes Tab and Shift+Tab move the focus through `order` on `form`, first to
/// last and round again in both directions, however often, instead of GTK's
/// geometric order. Widgets that cannot take the focus at the moment
/// (hidden, insensitive, an option button that is not the selected one of
/// its group) are passed over, as their own focus handling decides. Arrow
/// keys keep their usual meaning.
void SetTabOrder(Gtk::Container& form, std::vector<Gtk::Widget*> order);

}  // namespace mossbright
