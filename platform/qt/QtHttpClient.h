#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Http.h"

class QNetworkAccessManager;

/// The HTTP client over QNetworkAccessManager. Posts run on by themselves on the event loop;
/// nobody reads their answer. No cookies are kept and no redirects are followed for posts.
class QtHttpClient : public HttpClient {
public:
  /// `postTimeoutMs`: how long a post may take before it is dropped (0: never).
  explicit QtHttpClient(int postTimeoutMs = 30000);
  ~QtHttpClient() override;

  void PostForm(const std::string& url,
                const std::vector<std::pair<std::string, std::string>>& fields) override;
  HttpResponse Get(const std::string& url, int timeoutMs) override;

  /// Posts started and not yet finished or dropped.
  int PendingPosts() const { return pending_; }

  /// The fields in the HTML form encoding (application/x-www-form-urlencoded), in their order.
  static std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

private:
  std::unique_ptr<QNetworkAccessManager> manager_;
  int postTimeoutMs_;
  int pending_ = 0;
};
