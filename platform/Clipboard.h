#pragma once
#include <string>

/// The desktop clipboard's text.
class ClipboardService {
public:
  virtual ~ClipboardService() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

/// A clipboard object as the framework has it: reads and sets the installed service's text.
class Clipboard {
public:
  std::string Text() const;
  void SetText(const std::string& text);
  void Close() {}
};
