#pragma once
#include <string>

/// The kit's script object. There is no script interpreter here: the one script the system
/// builds, which minimises every window of one application, is recognised and carried out
/// through the process list. Any other text fails to compile, so nothing can be injected.
class AppleScriptMBS {
public:
  /// The script system's error numbers that Lasterror reports.
  static constexpr int kSyntaxError = -2740;
  static constexpr int kNotCompiled = -1753;
  static constexpr int kAppNotRunning = -600;

  /// True when the text given to Compile is Unicode. Both forms are read as Unicode here.
  bool UnicodeText = false;

  /// Compiles `text` (UTF-8); Lasterror is kSyntaxError when it is not a known script.
  void Compile(const std::string& text);
  /// Compiles `text` given as UTF-16.
  void Compile(const std::u16string& text);
  /// Runs the compiled script; Lasterror is kNotCompiled without one, and kAppNotRunning when
  /// no application of the script's name runs.
  void Execute();
  /// 0 when the last Compile and the Execute after it succeeded.
  int Lasterror() const { return lastError_; }

private:
  bool compiled_ = false;
  std::string appName_;
  int lastError_ = 0;
};
