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

/// Makes positional windows keep their frames in the root of the agent's window-position
/// document, Globals::g_MyPList, as it is at each opening and closing (none while it is nil).
/// The program calls it once at start; it lives with the agent (WindowPositionDocumentPList.cpp).
void UseGlobalWindowPositionDocument();
