#pragma once
#include <cstddef>
#include <string>

/// How the release query goes; it goes to the maker's site (platform::MakerSite), which tests
/// point at a server of their own.
struct ReleaseQuerySettings {
  /// How long the query waits for an answer; the start-up waits with it.
  int timeoutMs = 5000;
};

/// The settings in use (one set for the run).
ReleaseQuerySettings& ReleaseQuery();

/// The product's current release as the maker's web site gives it; both texts are empty when
/// no usable answer came.
struct ReleaseAnswer {
  std::string name;
  std::string release;
};

/// The longest answer read, and the longest display name, in characters.
constexpr std::size_t kMaxReleaseAnswerBytes = 64 * 1024;
constexpr std::size_t kMaxNameCharacters = 64;

/// The release answer in `body`: UTF-8 text of at most kMaxReleaseAnswerBytes, the display name
/// on its first line (printable text of 1 to kMaxNameCharacters characters) and the release
/// number on the second (digits in one to four dot-separated runs, e.g. "2.1.0"); blanks around
/// either line and a byte-order mark are ignored. Anything else, such as an HTML page, gives
/// two empty texts.
ReleaseAnswer ParseReleaseAnswer(std::string body);

/// GET <site>/duzozararo-release.php, read up to kMaxReleaseAnswerBytes. Anything but a usable
/// answer (ParseReleaseAnswer) with status 200 within the time-out gives two empty texts.
ReleaseAnswer QueryCurrentRelease();

/// Checks for a newer release. `autoCheck` true (at start-up) queries at most once per day and
/// reports only a new release; false (the menu command) always queries and also says when the
/// version is current. A new release is announced, and the product page opened, only by a final
/// build. True only when the support folder gives no item for the marker file. While a check
/// waits for its answer, another one does nothing and gives false.
bool UpdateCheck(bool autoCheck);
