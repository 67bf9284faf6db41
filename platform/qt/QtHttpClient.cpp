#include "platform/qt/QtHttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {
// Keeps no cookies: every request goes out without any.
class NoCookies : public QNetworkCookieJar {
public:
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

void encodeTo(std::string& out, const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}
}  // namespace

QtHttpClient::QtHttpClient(int postTimeoutMs)
    : manager_(std::make_unique<QNetworkAccessManager>()), postTimeoutMs_(postTimeoutMs) {
  manager_->setCookieJar(new NoCookies);
}

QtHttpClient::~QtHttpClient() {
  // Posts still under way go with the manager; they must not report back here.
  for (auto* reply : manager_->findChildren<QNetworkReply*>())
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
}

std::string QtHttpClient::FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    encodeTo(body, name);
    body += '=';
    encodeTo(body, value);
  }
  return body;
}

void QtHttpClient::PostForm(const std::string& url,
                            const std::vector<std::pair<std::string, std::string>>& fields) {
  QNetworkRequest request(QUrl(QString::fromStdString(url)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (postTimeoutMs_ > 0) request.setTransferTimeout(postTimeoutMs_);
  QNetworkReply* reply = manager_->post(request, QByteArray::fromStdString(FormEncode(fields)));
  ++pending_;
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
    --pending_;
    reply->deleteLater();
  });
}

HttpResponse QtHttpClient::Get(const std::string& url, int timeoutMs) {
  QNetworkRequest request(QUrl(QString::fromStdString(url)));
  QNetworkReply* reply = manager_->get(request);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (timeoutMs > 0) timer.start(timeoutMs);
  if (!reply->isFinished()) loop.exec();
  timer.stop();

  HttpResponse response;
  response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  response.body = reply->readAll().toStdString();
  response.ok = !timedOut && reply->error() == QNetworkReply::NoError && response.status >= 200 &&
                response.status < 300;
  reply->deleteLater();
  return response;
}
