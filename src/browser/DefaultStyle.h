#pragma once

namespace mossbright {

/// The style sheet a browser applies before the page's own: the HTML 4
/// defaults (the sample style sheet of CSS 2.1, appendix D), which the
/// layout engine does not ship, with the user agent's font. The panes show
/// sans-serif text at 16 px like the browsers before them, Latin letters in
/// DejaVu Sans and Japanese in VL Gothic.
const char* DefaultStyleSheet();

}  // namespace mossbright
