#pragma once
#include "platform/FolderItem.h"

/// The maker's per-user folder, which holds the program's marker files.
namespace modApplicationSupport {
/// "Brackwen" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share), whose parent
/// stands for the home's "Library". The data folder and "Brackwen" are created when missing;
/// whether that worked is not checked, so the folder returned may not exist. Nil when the data
/// folder or "Brackwen" cannot be formed as an item. NilObjectException when there is no home
/// (no data folder) or the data folder has no parent.
FolderItemRef UserApplicationSupport();
}  // namespace modApplicationSupport
