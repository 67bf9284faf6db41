#pragma once
#include <string>

/// Modal messages to the user.
class MessageBoxService {
public:
  virtual ~MessageBoxService() = default;
  /// Shows `text` and returns once the user has dismissed it.
  virtual void MsgBox(const std::string& text) = 0;
};

/// Shows a modal message through the installed service.
void MsgBox(const std::string& text);
