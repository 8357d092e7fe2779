#pragma once

#include <string>
#include <vector>

#include "e2e/Contact.h"

namespace mossbright::test {

/// Names and identifiers made to break out of the pages: markup that would
/// load something, close the image tag or the address, entities, and
/// identifiers with "&", "#", ">", quotes and blanks. Whatever a name could
/// load points at `leak`, a server that must see nothing. No name holds a
/// comma, which the settings file would cut, nor a run of blanks, which a
/// page shows as one.
inline std::vector<Contact> HostileContacts(const std::string& leak) {
    return {
        {ICQ, "101", "<script>document.title='x'</script>"},
        {ICQ, "a&b", "<img src=" + leak + "/img>"},
        {ICQ, "1#2", "\"><iframe src=" + leak + "/frame></iframe>"},
        {ICQ, "x>y", "&amp; &lt;b&gt; &#60; &"},
        {Yahoo, "with blank", "<link rel=stylesheet href=" + leak + "/css>"},
        {Yahoo, "\"><img src=" + leak + "/id>", "'><img src='" + leak + "/quote'>"},
        {Yahoo, "q\"t", "<meta http-equiv=refresh content=\"0;url=" + leak + "/refresh\">"},
        {Odigo, "'onerror='", "<style>body{background:url(" + leak + "/style)}</style>"},
        {Odigo, "  padded  ", "<object data=" + leak + "/object></object>"},
        {Odigo, "%41&pId=x#", "<base href=" + leak + "/base/><a href=x>x</a>"},
    };
}

}  // namespace mossbright::test
