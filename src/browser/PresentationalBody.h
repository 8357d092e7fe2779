#pragma once

#include <litehtml.h>

// After litehtml.h, which declares what it needs.
#include <el_body.h>

namespace mossbright {

/// <body> with the presentational attributes that browsers still honour:
/// bgcolor, text, and the margins of the old browsers (topmargin,
/// leftmargin, marginheight, marginwidth). As in WebKit, whose panes these
/// replace, each margin attribute sets both sides of its direction:
/// leftmargin="0" lets a line run to the pane's right edge, and
/// topmargin="0" ends the page with its last line. They count as author
/// styles that any style sheet of the page overrides, so they are added
/// after the defaults and before the page's own rules.
class PresentationalBody : public litehtml::el_body {
  public:
    using litehtml::el_body::el_body;

    void parse_attributes() override;
};

}  // namespace mossbright
