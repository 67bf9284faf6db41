/*
 * Restores and stores a window's frame under keys built from its current title, in a document
 * taken from one process-wide source, then raises the plain event for subclasses. The source is a
 * function-local static set by SetDocumentSource and called afresh on each open and close, so the
 * document of that moment is used.
 */
#include "positional/PositionalWindow.h"

#include <cstdint>
#include <string>

namespace {
PositionalWindow::DocumentSource& source() {
  static PositionalWindow::DocumentSource s;
  return s;
}
}  // namespace

void PositionalWindow::SetDocumentSource(DocumentSource s) { source() = std::move(s); }

std::shared_ptr<WindowPositionDocument> PositionalWindow::document() {
  return source() ? source()() : nullptr;
}

void PositionalWindow::DeliverOpen() {
  const std::string title = Title();
  std::int32_t top = 0, left = 0, width = 0, height = 0;
  if (auto doc = document()) {
    top = doc->GetInteger(title + "_TOP", 0);
    left = doc->GetInteger(title + "_LEFT", 0);
    width = doc->GetInteger(title + "_WIDTH", 0);
    height = doc->GetInteger(title + "_HEIGHT", 0);
  }
  // A 32-bit sum, wrapping as the stored type does.
  const auto sum =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(top) + static_cast<std::uint32_t>(left) +
                                static_cast<std::uint32_t>(width) + static_cast<std::uint32_t>(height));
  // Missing keys read as 0, so a window never stored keeps its frame. Example: top 10, left 20,
  // width 0, height 0 sums to 30 and is applied; top -100, left 100, rest 0 sums to 0 and is not.
  if (sum > 0) {
    SetTop(top);
    SetLeft(left);
    SetWidth(width);
    SetHeight(height);
  }
  Event_Open();
}

void PositionalWindow::DeliverClose() {
  const int top = Top(), left = Left(), width = Width(), height = Height();
  const std::string title = Title();
  if (auto doc = document()) {
    doc->SetInteger(title + "_TOP", top);
    doc->SetInteger(title + "_LEFT", left);
    doc->SetInteger(title + "_WIDTH", width);
    doc->SetInteger(title + "_HEIGHT", height);
  }
  // Raised only after the frame was stored.
  Event_Close();
}
