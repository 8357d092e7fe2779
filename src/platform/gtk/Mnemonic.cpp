/*
 * Builds the label in one pass, looking one byte ahead to tell a doubled "&" from a single one.
 */
#include "platform/gtk/Mnemonic.h"

namespace mossbright {

std::string MnemonicCaption(const std::string& caption) {
    std::string label;
    label.reserve(caption.size() + 2);
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        const bool hasNext = i + 1 < caption.size();
        if (c == '_') {
            label += "__";
        } else if (c == '&' && hasNext && caption[i + 1] == '&') {
            label += '&';
            // Skips the second "&"; otherwise "A&&B" would give "A&_B" instead of "A&B".
            ++i;
        } else if (c == '&' && hasNext) {
            label += '_';
        } else {
            label += c;
        }
    }
    return label;
}

}  // namespace mossbright
