#pragma once
#include <functional>
#include <memory>

#include "platform/qt/Window.h"
#include "positional/WindowPositionDocument.h"

/// A window that reopens where the user left it. When it opens it restores its frame from the
/// window-position document, and when it closes it stores the frame there: four integers in the
/// document's root named by the window's title of that moment plus "_TOP", "_LEFT", "_WIDTH"
/// and "_HEIGHT". A stored frame is applied only when its four numbers add up to more than 0.
///
/// After each step it raises the event again for its subclass: a subclass handles Open and
/// Close in Event_Open and Event_Close as it would for a plain window, and receives them after
/// the frame was restored or stored. Without a document nothing is read or stored and the
/// events are still raised.
class PositionalWindow : public Window {
public:
  /// Gives the document of the moment, or nullptr when there is none.
  using DocumentSource = std::function<std::shared_ptr<WindowPositionDocument>()>;
  /// Where the document comes from: the program installs the agent's g_MyPList
  /// (UseGlobalWindowPositionDocument), tests a document of their own. Without a source there
  /// is no document.
  static void SetDocumentSource(DocumentSource source);

protected:
  /// The window's Open: restore the frame, then raise Open.
  void DeliverOpen() final;
  /// The window's Close: store the frame, then raise Close.
  void DeliverClose() final;

private:
  static std::shared_ptr<WindowPositionDocument> document();
};
