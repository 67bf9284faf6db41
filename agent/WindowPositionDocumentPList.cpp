#include "agent/WindowPositionDocumentPList.h"

// The agent binds the window-position base to its globals and the property-list store.
#include "agent/Globals.h"
#include "positional/PositionalWindow.h"
#include "positional/WindowPositionDocument.h"
#include "store/plist.h"

namespace {
// The root node of g_MyPList as it was when the window opened or closed.
class PListRoot : public WindowPositionDocument {
public:
  explicit PListRoot(Ref<plistDict> root) : root_(std::move(root)) {}
  std::int32_t GetInteger(const std::string& key, std::int32_t defaultValue) override {
    return root_->GetInteger(key, defaultValue);
  }
  void SetInteger(const std::string& key, double value) override { root_->SetInteger(key, value); }

private:
  Ref<plistDict> root_;
};
}  // namespace

void UseGlobalWindowPositionDocument() {
  PositionalWindow::SetDocumentSource([]() -> std::shared_ptr<WindowPositionDocument> {
    if (!Globals::g_MyPList) return nullptr;
    return std::make_shared<PListRoot>(Globals::g_MyPList->root);
  });
}
