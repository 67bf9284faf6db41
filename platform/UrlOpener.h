#pragma once
#include <string>

/// Opens an address in the user's default web browser.
class UrlOpener {
public:
  virtual ~UrlOpener() = default;
  /// Asks the desktop to open `url` in the default browser.
  virtual void ShowURL(const std::string& url) = 0;
};

/// Opens `url` through the installed service.
void ShowURL(const std::string& url);
