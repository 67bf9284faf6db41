#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "positional/WindowPositionDocument.h"

/// The window-position document's root as the store behaves: a read of a missing key stores
/// the default first. Records every call.
class FakeWindowPositionDocument : public WindowPositionDocument {
public:
  std::int32_t GetInteger(const std::string& key, std::int32_t defaultValue) override {
    calls.push_back("get " + key);
    auto it = entries.find(key);
    if (it == entries.end()) it = entries.emplace(key, defaultValue).first;
    return it->second;
  }
  void SetInteger(const std::string& key, double value) override {
    calls.push_back("set " + key + " " + std::to_string(static_cast<long long>(value)));
    entries[key] = static_cast<std::int32_t>(value);
  }
  /// Stores a frame for `title` as a closing window would.
  void Store(const std::string& title, std::int32_t top, std::int32_t left, std::int32_t width,
             std::int32_t height) {
    entries[title + "_TOP"] = top;
    entries[title + "_LEFT"] = left;
    entries[title + "_WIDTH"] = width;
    entries[title + "_HEIGHT"] = height;
  }
  std::map<std::string, std::int32_t> entries;
  std::vector<std::string> calls;
};
