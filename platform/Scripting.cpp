#include "platform/Scripting.h"

#include <array>
#include <string_view>

#include "platform/Processes.h"
#include "platform/Services.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kTellPrefix = "tell application \"";
constexpr std::array<std::string_view, 4> kBody = {
    "   repeat with w in (get every window)",
    "      set miniaturized of w to true",
    "   end repeat",
    "end tell",
};

// A name is taken as it stands between the quotes; a quote, a backslash (an escape in the
// script language) or a control character could end the string early, so none may occur.
bool isPlainName(std::string_view name) {
  for (unsigned char ch : name)
    if (ch == '"' || ch == '\\' || ch < 0x20 || ch == 0x7f) return false;
  return true;
}

// The application name of the window-minimising script, or false when `text` is anything else.
bool parseMinimizeScript(std::string_view text, std::string& name) {
  const std::size_t firstEnd = text.find('\r');
  if (firstEnd == std::string_view::npos) return false;
  std::string_view first = text.substr(0, firstEnd);
  if (!first.starts_with(kTellPrefix) || !first.ends_with('"') || first.size() < kTellPrefix.size() + 1)
    return false;
  std::string_view candidate = first.substr(kTellPrefix.size(), first.size() - kTellPrefix.size() - 1);
  if (!isPlainName(candidate)) return false;

  std::string_view rest = text.substr(firstEnd + 1);
  for (std::size_t i = 0; i < kBody.size(); ++i) {
    const bool last = i + 1 == kBody.size();
    if (!rest.starts_with(kBody[i])) return false;
    rest.remove_prefix(kBody[i].size());
    if (last) break;
    if (!rest.starts_with('\r')) return false;
    rest.remove_prefix(1);
  }
  if (!rest.empty()) return false;
  name.assign(candidate);
  return true;
}

}  // namespace

void AppleScriptMBS::Compile(const std::string& text) {
  compiled_ = parseMinimizeScript(text, appName_);
  if (!compiled_) appName_.clear();
  lastError_ = compiled_ ? 0 : kSyntaxError;
}

void AppleScriptMBS::Compile(const std::u16string& text) { Compile(Utf16ToUtf8(text)); }

void AppleScriptMBS::Execute() {
  if (!compiled_) {
    if (lastError_ == 0) lastError_ = kNotCompiled;
    return;
  }
  ProcessSource& processes = platform::require(platform::services().processes);
  lastError_ = processes.MinimizeWindows(appName_) ? 0 : kAppNotRunning;
}
