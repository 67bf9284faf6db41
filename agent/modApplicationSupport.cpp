#include "agent/modApplicationSupport.h"

namespace modApplicationSupport {

namespace {
// Creates `folder` when it is missing. A failure shows later, when a file in it is written.
void createWhenMissing(const FolderItem& folder) {
  if (folder.Exists()) return;
  try {
    folder.CreateAsFolder();
  } catch (const IOException&) {
  }
}
}  // namespace

FolderItemRef UserApplicationSupport() {
  // The data folder is only asked for its place: it is formed again below as a child of
  // "Library", which is never created.
  const FolderItemRef dataHome = SpecialFolder::ApplicationData();
  const std::filesystem::path place = dataHome->Path().lexically_normal();
  const FolderItemRef library = dataHome->Parent();
  const std::string name = (place.has_filename() ? place : place.parent_path()).filename().string();

  FolderItemRef applicationSupport = library->Child(name);
  if (!applicationSupport) return nullptr;
  createWhenMissing(*applicationSupport);

  FolderItemRef brackwen = applicationSupport->Child("Brackwen");
  if (!brackwen) return nullptr;
  createWhenMissing(*brackwen);
  return brackwen;
}

}  // namespace modApplicationSupport
