#include "agent/UpdateCheck.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "agent/modApplicationSupport.h"
#include "platform/Application.h"
#include "platform/Date.h"
#include "platform/FolderItem.h"
#include "platform/Http.h"
#include "platform/MakerSite.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/TextStream.h"
#include "platform/UrlOpener.h"

namespace {
constexpr double kOneDay = 86400.0;

// The marker's creation date is the time of the last check.
void createMarker(const FolderItemRef& marker) {
  Ref<TextOutputStream> out = TextOutputStream::Create(marker);
  out->Write("UpdateCheck");
  out->Close();
}

// Text a person can read on one line: no control characters (C0, DEL, C1), no line or
// paragraph separators, no direction overrides that would reorder the message around it.
bool printable(char32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && c != 0x2028 && c != 0x2029 &&
         !(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069) && c != 0xFEFF;
}

// A release number: one to four dot-separated runs of at most nine digits, e.g. "2.1.0".
bool isVersionNumber(const std::string& text) {
  int parts = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > 9) return false;
    } else if (c == '.' && digits > 0 && parts < 3) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0;
}

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string runningVersion() {
  const Application& app = TheApplication();
  return std::to_string(app.MajorVersion) + "." + std::to_string(app.MinorVersion) + "." +
         std::to_string(app.BugVersion);
}
}  // namespace

ReleaseQuerySettings& ReleaseQuery() {
  static ReleaseQuerySettings settings;
  return settings;
}

ReleaseAnswer ParseReleaseAnswer(std::string body) {
  if (body.size() > kMaxReleaseAnswerBytes || !IsValidUtf8(body)) return {};
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);  // a byte-order mark
  const std::size_t firstEnd = body.find('\n');
  if (firstEnd == std::string::npos) return {};
  const std::size_t secondEnd = body.find('\n', firstEnd + 1);
  ReleaseAnswer answer{trimmed(body.substr(0, firstEnd)),
                       trimmed(body.substr(firstEnd + 1, secondEnd - firstEnd - 1))};

  const std::optional<std::u32string> characters = Utf8CodePoints(answer.name);
  const bool nameReads = characters && !characters->empty() && characters->size() <= kMaxNameCharacters &&
                         std::all_of(characters->begin(), characters->end(), printable);
  if (!nameReads || !isVersionNumber(answer.release)) return {};
  return answer;
}

ReleaseAnswer QueryCurrentRelease() {
  const ReleaseQuerySettings& settings = ReleaseQuery();
  const HttpResponse response =
      platform::require(platform::services().http)
          .Get(platform::MakerSite() + "/duzozararo-release.php", settings.timeoutMs, kMaxReleaseAnswerBytes);
  if (!response.ok || response.status != 200) return {};
  return ParseReleaseAnswer(response.body);
}

bool UpdateCheck(bool autoCheck) {
  // One check at a time: the menu stays live while a query waits, and a second check would run
  // nested inside the first.
  static bool checking = false;
  if (checking) return false;
  checking = true;
  struct Done {
    ~Done() { checking = false; }
  } done;

  const Date now;

  const FolderItemRef marker = modApplicationSupport::UserApplicationSupport()->Child("ZA1xUpdateCheck");
  if (!marker) return true;
  if (!marker->Exists()) createMarker(marker);
  const Date last = marker->CreationDate();

  // A last check more than a day ahead (the clock was set back) is due as well.
  const bool due = !autoCheck || std::abs(now.TotalSeconds() - last.TotalSeconds()) >= kOneDay;
  if (!due) return false;

  // Renewed before the query, so that a query without an answer counts as a check too.
  marker->Delete();
  createMarker(marker);

  const ReleaseAnswer answer = QueryCurrentRelease();
  // A quit that came while the query waited ends the check; so does one while a message is up.
  if (platform::Quitting() || answer.name.empty() || answer.release.empty()) return false;

  if (answer.release == runningVersion()) {
    if (!autoCheck)
      MsgBox("Your version of " + answer.name + " is up to date." + EndOfLine + "Please check again later.");
  } else if (TheApplication().StageCode == 3) {
    MsgBox("A new version of " + answer.name + " is available!");
    if (!platform::Quitting()) ShowURL(platform::MakerSite() + "/duzozararo.php");
  }
  return false;
}
