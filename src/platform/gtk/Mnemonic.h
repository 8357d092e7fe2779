#pragma once

#include <string>

namespace mossbright {

/// Turns a caption in which "&" marks the access key ("編集(&E)") into a GTK
/// mnemonic label ("編集(_E)"): every literal "_" is doubled so that GTK
/// shows it, and "&&" stands for a literal "&". A trailing lone "&" is kept.
std::string MnemonicCaption(const std::string& caption);

}  // namespace mossbright
