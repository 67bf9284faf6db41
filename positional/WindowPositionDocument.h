#pragma once
#include <cstdint>
#include <string>

/// What PositionalWindow needs of the window-position document: integer entries in its root.
class WindowPositionDocument {
public:
  virtual ~WindowPositionDocument() = default;
  /// The integer under `key`; a missing key is first stored with `defaultValue`.
  virtual std::int32_t GetInteger(const std::string& key, std::int32_t defaultValue) = 0;
  /// Stores `value` as an integer entry under `key`, creating it or replacing its value.
  virtual void SetInteger(const std::string& key, double value) = 0;
};
