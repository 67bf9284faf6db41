#pragma once
#include <QByteArray>
#include <QUrl>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Http.h"

class QObject;

/// The HTTP client for plain http addresses. A query (GET) and a form post are each written by
/// hand on a connection of their own, once and never again, so that nothing goes out but `Host`,
/// a fixed `User-Agent: Zimble Rave/<version>`, `Connection: close` and, for a post, the form and
/// its type and length (Qt's own client would add the user's language, a browser agent and
/// compression, and repeat a request whose connection was reset). Posts run on by themselves on
/// the event loop and nobody reads their answer; a few are under way at a time, a few more
/// wait, and the rest are dropped with a notice.
class QtHttpClient : public HttpClient {
public:
  /// Posts under way at once, and posts waiting for their turn; a post beyond both is dropped.
  static constexpr std::size_t kMaxPostsUnderWay = 4;
  static constexpr std::size_t kMaxPostsWaiting = 16;
  /// What a query reads of an answer's status line and headers, besides the body.
  static constexpr std::size_t kMaxAnswerHeadBytes = 16 * 1024;

  /// `postTimeoutMs`: how long a post may take before it is given up (0: never).
  explicit QtHttpClient(int postTimeoutMs = 30000);
  ~QtHttpClient() override;

  void PostForm(const std::string& url,
                const std::vector<std::pair<std::string, std::string>>& fields) override;
  HttpResponse Get(const std::string& url, int timeoutMs, std::size_t maxBytes) override;

  /// Runs the event loop until every post under way or waiting has finished, for at most
  /// `graceMs`; then gives up the rest and says how many went out without an answer and how
  /// many did not go out. True when all finished. For the
  /// end of the program, after its last report may have been raised.
  bool FinishPosts(int graceMs);

  /// Posts under way or waiting.
  int PendingPosts() const { return static_cast<int>(underWay_ + waiting_.size()); }
  /// Posts dropped because the queue was full.
  int DroppedPosts() const { return dropped_; }

  /// Where the client says what it dropped; standard error unless replaced.
  std::function<void(const std::string&)> Notice;

  /// "Zimble Rave/<major>.<minor>.<bug>".
  static std::string UserAgent();
  /// The fields in the HTML form encoding (application/x-www-form-urlencoded), in their order.
  static std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

private:
  struct Waiting {
    QUrl url;
    QByteArray request;
  };
  void start(const Waiting& post);
  void finished();

  std::unique_ptr<QObject> posts_;  // parent of the posts under way
  std::deque<Waiting> waiting_;
  std::size_t underWay_ = 0;
  int dropped_ = 0;
  int postTimeoutMs_;
};
