#include "UpdateCheck.h"

#include <cmath>

#include "Application.h"
#include "BuildConfig.h"
#include "Date.h"
#include "FolderItem.h"
#include "Http.h"
#include "MessageBox.h"
#include "Services.h"
#include "TextStream.h"
#include "UrlOpener.h"
#include "modApplicationSupport.h"

namespace {
constexpr double kOneDay = 86400.0;

// The marker's creation date is the time of the last check.
void createMarker(const FolderItemRef& marker) {
  Ref<TextOutputStream> out = TextOutputStream::Create(marker);
  out->Write("UpdateCheck");
  out->Close();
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
  static ReleaseQuerySettings settings{ZR_SITE_URL};
  return settings;
}

ReleaseAnswer QueryCurrentRelease() {
  const ReleaseQuerySettings& settings = ReleaseQuery();
  const HttpResponse response = platform::require(platform::services().http)
                                    .Get(settings.siteURL + "/duzozararo-release.php", settings.timeoutMs);
  if (!response.ok || response.status != 200) return {};

  std::string body = response.body;
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);  // a byte-order mark
  const std::size_t firstEnd = body.find('\n');
  if (firstEnd == std::string::npos) return {};
  const std::size_t secondEnd = body.find('\n', firstEnd + 1);
  ReleaseAnswer answer{trimmed(body.substr(0, firstEnd)),
                       trimmed(body.substr(firstEnd + 1, secondEnd - firstEnd - 1))};
  if (answer.name.empty() || answer.release.empty()) return {};
  return answer;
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
  if (answer.name.empty() || answer.release.empty()) return false;

  if (answer.release == runningVersion()) {
    if (!autoCheck)
      MsgBox("Your version of " + answer.name + " is up to date." + EndOfLine + "Please check again later.");
  } else if (TheApplication().StageCode == 3) {
    MsgBox("A new version of " + answer.name + " is available!");
    ShowURL(ReleaseQuery().siteURL + "/duzozararo.php");
  }
  return false;
}
