/*
 * Supplies the browser's default CSS as one string constant compiled into the program, so no style
 * file has to be found or read at run time.
 */
#include "browser/DefaultStyle.h"

namespace mossbright {

// The pointer refers to a string literal, valid for the whole run and not to be freed. Rule order
// matters: the margin shorthand for blockquote, ul, ol, dir and menu sets their sides to 0, and
// the later margin-left of equal specificity restores the 40px indent, which would be lost if it
// came first. Em margins use the element's own font size: an h1 directly in body is 2 x 16 = 32px,
// so its margins are .67 x 32 = 21.44px.
const char* DefaultStyleSheet() {
    return R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset,
h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre { display: block }
li { display: list-item }
head, script, style, title, meta, link, base, param, noscript { display: none }
table { display: table; border-spacing: 2px }
tr { display: table-row }
thead { display: table-header-group }
tbody { display: table-row-group }
tfoot { display: table-footer-group }
col { display: table-column }
colgroup { display: table-column-group }
td, th { display: table-cell; padding: 1px }
caption { display: table-caption; text-align: center }
img { display: inline-block }
html { font-family: "DejaVu Sans", "VL Gothic", sans-serif; font-size: 16px; color: black;
       line-height: normal }
body { margin: 8px }
th { font-weight: bold; text-align: center }
h1 { font-size: 2em; margin: .67em 0 }
h2 { font-size: 1.5em; margin: .75em 0 }
h3 { font-size: 1.17em; margin: .83em 0 }
h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1.12em 0 }
h5 { font-size: .83em; margin: 1.5em 0 }
h6 { font-size: .75em; margin: 1.67em 0 }
h1, h2, h3, h4, h5, h6, b, strong { font-weight: bold }
blockquote { margin-left: 40px; margin-right: 40px }
i, cite, em, var, address { font-style: italic }
pre, tt, code, kbd, samp { font-family: monospace }
pre { white-space: pre }
big { font-size: 1.17em }
small, sub, sup { font-size: .83em }
sub { vertical-align: sub }
sup { vertical-align: super }
s, strike, del { text-decoration: line-through }
hr { border: 1px inset; margin: 0.5em auto }
ol, ul, dir, menu, dd { margin-left: 40px }
ol { list-style-type: decimal }
ul { list-style-type: disc }
u, ins { text-decoration: underline }
a:link, a:visited, a { color: #0000ee; text-decoration: underline }
center { text-align: center }
br { display: block }
)CSS";
}

}  // namespace mossbright
