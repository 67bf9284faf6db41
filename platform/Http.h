#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

/// One answer of a GET; `ok` is false when no usable answer came (refused, time-out, HTTP error,
/// a body longer than asked for).
struct HttpResponse {
  bool ok = false;
  int status = 0;
  std::string body;
};

/// The HTTP client of the framework.
class HttpClient {
public:
  virtual ~HttpClient() = default;
  /// Starts a form-encoded POST and returns at once; nobody waits for or reads the reply.
  virtual void PostForm(const std::string& url,
                        const std::vector<std::pair<std::string, std::string>>& fields) = 0;
  /// A GET that keeps the event loop running while it waits, and gives up after `timeoutMs`.
  /// A body longer than `maxBytes` is not read on: the answer is then not ok, and `body` holds
  /// at most `maxBytes` bytes.
  virtual HttpResponse Get(const std::string& url, int timeoutMs, std::size_t maxBytes) = 0;
};
