#pragma once
#include <string>

/// The desktop clipboard's text.
class ClipboardService {
public:
  virtual ~ClipboardService() = default;
  /// The text on the clipboard; empty when it holds none.
  virtual std::string Text() const = 0;
  /// Puts `text` on the clipboard, in place of what it held.
  virtual void SetText(const std::string& text) = 0;
};

/// A clipboard object as the framework has it: reads and sets the installed service's text.
class Clipboard {
public:
  std::string Text() const;
  void SetText(const std::string& text);
  void Close() {}
};
