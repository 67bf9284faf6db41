#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Ref.h"

/// The kit's core-foundation objects, as far as the system uses them: a process's information
/// dictionary holds booleans and strings.
class CFObjectMBS {
public:
  virtual ~CFObjectMBS() = default;
};

class CFBooleanMBS : public CFObjectMBS {
public:
  explicit CFBooleanMBS(bool v) : value_(v) {}
  bool Value() const { return value_; }

private:
  bool value_;
};

class CFStringMBS : public CFObjectMBS {
public:
  explicit CFStringMBS(std::string s) : text_(std::move(s)) {}
  const std::string& Text() const { return text_; }

private:
  std::string text_;
};

class CFDictionaryMBS : public CFObjectMBS {
public:
  /// The value under `key`; nil when the key is absent.
  Ref<CFObjectMBS> Value(const Ref<CFStringMBS>& key) const;
  void SetValue(const std::string& key, Ref<CFObjectMBS> value);

private:
  std::vector<std::pair<std::string, Ref<CFObjectMBS>>> entries_;
};

/// Makes the kit's string object from a text, for dictionary keys.
Ref<CFStringMBS> NewCFStringMBS(const std::string& text);

/// Identifies one running application while it runs.
using ProcessKey = std::uint64_t;

/// The running applications of the desktop. X11 keeps its list current from X events; the fake
/// is an in-memory list for tests.
class ProcessSource {
public:
  virtual ~ProcessSource() = default;
  /// The running applications, in process-list order.
  virtual std::vector<ProcessKey> Processes() = 0;
  /// The application's name (its interval key); "" when it is gone.
  virtual std::string Name(ProcessKey p) = 0;
  /// True for the frontmost (active) application.
  virtual bool IsFrontmost(ProcessKey p) = 0;
  /// True while the application is shown.
  virtual bool IsVisible(ProcessKey p) = 0;
  /// Hides the application (minimises its windows). A vanished application is ignored.
  virtual void Hide(ProcessKey p) = 0;
  /// The information dictionary ("LSBackgroundOnly", "LSUIElement"); nil when there is none.
  virtual Ref<CFObjectMBS> InformationDictionary(ProcessKey p) = 0;
  /// The application's icon scaled to size x size; a null bitmap when it has none.
  virtual Bitmap Icon(ProcessKey p, int size) = 0;
  /// Minimises every window of the running applications named `name`; false when none runs.
  /// By default hides each of them, which on X11 is the same as minimising its windows.
  virtual bool MinimizeWindows(const std::string& name);
  /// True when the desktop is known to leave hide requests undone: its window manager does not
  /// minimise windows. False by default.
  virtual bool MinimisingIgnored() { return false; }
};

/// `name` as one line: each line end (CR or LF) becomes a space. Process names are keys of the
/// line-based interval file, and a window's class name may hold anything.
std::string OneLineName(std::string name);

/// The kit's process object: a cursor over the running applications.
class ProcessMBS {
public:
  /// Positions on the first running process; false when there is none.
  bool GetFirstProcess();
  /// Moves to the next running process; false after the last.
  bool GetNextProcess();

  std::string Name() const;
  bool FrontProcess() const;
  bool Visible() const;
  /// Setting false hides the application; setting true does nothing here.
  void SetVisible(bool visible);
  /// The information dictionary as an object; nil when there is none.
  Ref<CFObjectMBS> ProcessInformationCFDictionary() const;
  /// The application's icon at size x size; a null bitmap when it has none.
  Bitmap Icon(int size) const;
  /// The key of the current process.
  ProcessKey Key() const;

private:
  ProcessSource& source() const;
  std::vector<ProcessKey> list_;
  std::size_t pos_ = 0;
};
