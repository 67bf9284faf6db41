#include "platform/qt/QtHttpClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

#include "platform/BuildConfig.h"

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

// The whole request of a form post; `url` is a valid http address.
QByteArray postRequest(const QUrl& url, const std::string& body) {
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port(80) != 80) host += ':' + QByteArray::number(url.port());
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  return "POST " + target + " HTTP/1.1\r\nHost: " + host +
         "\r\nUser-Agent: " + QByteArray::fromStdString(QtHttpClient::UserAgent()) +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         QByteArray::number(static_cast<qulonglong>(body.size())) + "\r\nConnection: close\r\n\r\n" +
         QByteArray::fromStdString(body);
}

// One post on its own connection. It ends at the first byte of the answer (nobody reads it),
// when the server closes, on an error or at the time-out, and then deletes itself.
class FormPost : public QObject {
public:
  FormPost(QObject* parent, const QUrl& url, const QByteArray& request, int timeoutMs,
           std::function<void()> done)
      : QObject(parent), socket_(new QTcpSocket(this)), done_(std::move(done)) {
    connect(socket_, &QTcpSocket::connected, this, [this, request] { socket_->write(request); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { end(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { end(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { end(); });
    if (timeoutMs > 0) QTimer::singleShot(timeoutMs, this, [this] { end(); });
    socket_->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
  }

private:
  void end() {
    if (!done_) return;
    auto done = std::move(done_);
    done_ = nullptr;
    deleteLater();
    done();
  }

  QTcpSocket* socket_;
  std::function<void()> done_;
};
}  // namespace

QtHttpClient::QtHttpClient(int postTimeoutMs)
    : manager_(std::make_unique<QNetworkAccessManager>()),
      posts_(std::make_unique<QObject>()),
      postTimeoutMs_(postTimeoutMs) {
  manager_->setCookieJar(new NoCookies);
  Notice = [](const std::string& text) { std::fprintf(stderr, "zimble-rave: %s\n", text.c_str()); };
}

// Posts still under way go with their parent, without reporting back.
QtHttpClient::~QtHttpClient() = default;

std::string QtHttpClient::UserAgent() {
  return "Zimble Rave/" + std::to_string(ZR_MAJOR_VERSION) + "." + std::to_string(ZR_MINOR_VERSION) + "." +
         std::to_string(ZR_BUG_VERSION);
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
  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  if (!target.isValid() || target.scheme() != "http" || target.host().isEmpty()) {
    Notice("crash report not sent: " + url + " is no plain HTTP address");
    return;
  }
  const Waiting post{target, postRequest(target, FormEncode(fields))};
  if (underWay_ < kMaxPostsUnderWay) {
    start(post);
  } else if (waiting_.size() < kMaxPostsWaiting) {
    waiting_.push_back(post);
  } else {
    ++dropped_;
    Notice("crash report not sent: " + std::to_string(waiting_.size()) + " are already waiting (" +
           std::to_string(dropped_) + " dropped so far)");
  }
}

void QtHttpClient::start(const Waiting& post) {
  ++underWay_;
  new FormPost(posts_.get(), post.url, post.request, postTimeoutMs_, [this] { finished(); });
}

void QtHttpClient::finished() {
  --underWay_;
  if (waiting_.empty()) return;
  const Waiting next = waiting_.front();
  waiting_.pop_front();
  start(next);
}

bool QtHttpClient::FinishPosts(int graceMs) {
  QElapsedTimer clock;
  clock.start();
  while (PendingPosts() > 0 && clock.elapsed() < graceMs) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  const int left = PendingPosts();
  if (left == 0) return true;
  waiting_.clear();
  underWay_ = 0;
  for (auto* post : posts_->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) delete post;
  Notice(std::to_string(left) + " crash reports not sent: the program quit before they went out");
  return false;
}

HttpResponse QtHttpClient::Get(const std::string& url, int timeoutMs, std::size_t maxBytes) {
  QNetworkRequest request(QUrl(QString::fromStdString(url)));
  QNetworkReply* reply = manager_->get(request);
  // Qt buffers no more than one byte past the limit while it waits for us.
  reply->setReadBufferSize(static_cast<qint64>(maxBytes) + 1);
  HttpResponse response;
  bool tooLong = false;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  auto take = [&] {
    const qint64 room = static_cast<qint64>(maxBytes - response.body.size()) + 1;
    response.body += reply->read(room).toStdString();
    if (response.body.size() > maxBytes ||
        reply->header(QNetworkRequest::ContentLengthHeader).toULongLong() > maxBytes) {
      tooLong = true;
      response.body.resize(std::min(response.body.size(), maxBytes));
      reply->abort();
    }
  };
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, take);
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (timeoutMs > 0) timer.start(timeoutMs);
  if (!reply->isFinished()) loop.exec();
  timer.stop();
  if (!tooLong) take();
  QObject::disconnect(reply, nullptr, &loop, nullptr);

  response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  response.ok = !timedOut && !tooLong && reply->error() == QNetworkReply::NoError && response.status >= 200 &&
                response.status < 300;
  reply->deleteLater();
  return response;
}
