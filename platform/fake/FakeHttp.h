#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Http.h"

/// Records form posts instead of sending them, and can be told to fail; a GET gets no answer.
class FakeHttp : public HttpClient {
public:
  struct Post {
    std::string url;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  void PostForm(const std::string& url,
                const std::vector<std::pair<std::string, std::string>>& fields) override {
    if (fail) throw IOException("socket");
    posts.push_back({url, fields});
  }
  HttpResponse Get(const std::string&, int, std::size_t) override { return {}; }

  /// The value of field `name` of post `i`.
  std::string Field(std::size_t i, const std::string& name) const {
    for (const auto& [k, v] : posts.at(i).fields)
      if (k == name) return v;
    return "<missing>";
  }

  std::vector<Post> posts;
  bool fail = false;
};
