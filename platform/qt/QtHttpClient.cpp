#include "platform/qt/QtHttpClient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/BuildConfig.h"

namespace {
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

// A whole request, written by hand so that nothing goes out but the headers HTTP needs, the
// fixed agent and `extra` (lines ending in "\r\n"); `url` is a valid http address.
QByteArray plainRequest(const char* method, const QUrl& url, const QByteArray& extra,
                        const std::string& body) {
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port(80) != 80) host += ':' + QByteArray::number(url.port());
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  return method + (" " + target) + " HTTP/1.1\r\nHost: " + host +
         "\r\nUser-Agent: " + QByteArray::fromStdString(QtHttpClient::UserAgent()) + "\r\n" + extra +
         "Connection: close\r\n\r\n" + QByteArray::fromStdString(body);
}

QByteArray postRequest(const QUrl& url, const std::string& body) {
  return plainRequest("POST", url,
                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          QByteArray::number(static_cast<qulonglong>(body.size())) + "\r\n",
                      body);
}

// A name under a domain reserved for examples, documentation and tests: no one's site, so
// nothing goes to it, not even a DNS query (the default build's site is one).
bool reservedHost(const QUrl& url) {
  QString host = url.host().toLower();
  if (host.endsWith('.')) host.chop(1);
  for (const char* domain : {"example", "invalid", "test"}) {
    if (host == QLatin1String(domain) || host.endsWith('.' + QLatin1String(domain))) return true;
  }
  return false;
}

// `url` as an address a plain request can go to; invalid when it is none.
QUrl plainHttpUrl(const std::string& url) {
  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  if (!target.isValid() || target.scheme() != "http" || target.host().isEmpty()) return {};
  return target;
}

// The value of header `name` (lower case) in `head`, the status line and headers; "" when absent.
QByteArray headerValue(const QByteArray& head, const QByteArray& name) {
  for (const QByteArray& line : head.split('\n').mid(1)) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
  }
  return {};
}

// The announced body length; nullopt when the head announces none.
std::optional<qulonglong> contentLength(const QByteArray& head) {
  bool ok = false;
  const qulonglong length = headerValue(head, "content-length").toULongLong(&ok);
  return ok ? std::optional<qulonglong>(length) : std::nullopt;
}

// One request on its own connection, written once and never again. A post ends at the first
// byte of the answer (nobody reads it); a query reads the answer, at most `limit` bytes of it.
// Either ends when the server closes, on an error or at the time-out, and then calls `done`; a
// post then deletes itself.
class Exchange : public QObject {
public:
  Exchange(QObject* parent, const QUrl& url, const QByteArray& request, int timeoutMs, qint64 limit,
           std::function<void()> done)
      : QObject(parent), socket_(new QTcpSocket(this)), limit_(limit), done_(std::move(done)) {
    if (limit_ > 0) socket_->setReadBufferSize(limit_);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this, size = request.size()](qint64 n) {
      written_ += n;
      sent_ = written_ >= size;
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { take(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { end(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { end(); });
    if (timeoutMs > 0) QTimer::singleShot(timeoutMs, this, [this] { end(); });
    // QTcpSocket would try every address of the name, each twice: one attempt is made here, at
    // the first address the resolver gives (an address as it stands, without a reverse lookup).
    const auto reach = [this, port = static_cast<quint16>(url.port(80)), request](const QHostAddress& to) {
      if (!done_) return;
      if (to.isNull()) return end();
      connectOnce(to, port, request);
    };
    const QHostAddress literal(url.host());
    if (!literal.isNull()) {
      QTimer::singleShot(0, this, [reach, literal] { reach(literal); });
    } else {
      QHostInfo::lookupHost(url.host(), this,
                            [reach](const QHostInfo& found) { reach(found.addresses().value(0)); });
    }
  }
  ~Exchange() override { stopConnecting(); }

  /// Whether the whole request went out.
  bool Sent() const { return sent_; }
  /// The answer as it came, at most the limit.
  const QByteArray& Answer() const { return answer_; }
  /// Whether the answer's end was seen (the server closed after it, or all its announced body came).
  bool Complete() const { return complete_; }

private:
  // One non-blocking connect; once it is through, the socket takes over the connection.
  void connectOnce(const QHostAddress& address, quint16 port, const QByteArray& request) {
    sockaddr_storage to{};
    socklen_t size = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
      auto* in = reinterpret_cast<sockaddr_in*>(&to);
      in->sin_family = AF_INET;
      in->sin_port = htons(port);
      in->sin_addr.s_addr = htonl(address.toIPv4Address());
      size = sizeof *in;
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port);
      const Q_IPV6ADDR bytes = address.toIPv6Address();
      std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
      size = sizeof *in6;
    }
    connecting_ = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connecting_ < 0) return end();
    if (::connect(connecting_, reinterpret_cast<sockaddr*>(&to), size) == 0) return connected(request);
    if (errno != EINPROGRESS) return end();
    ready_ = new QSocketNotifier(connecting_, QSocketNotifier::Write, this);
    connect(ready_, &QSocketNotifier::activated, this, [this, request] {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(connecting_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return end();
      connected(request);
    });
  }

  void connected(const QByteArray& request) {
    stopWatching();
    if (!socket_->setSocketDescriptor(connecting_)) return end();
    connecting_ = -1;
    socket_->write(request);
  }

  void stopWatching() {
    if (!ready_) return;
    ready_->setEnabled(false);
    ready_->deleteLater();
    ready_ = nullptr;
  }

  void stopConnecting() {
    stopWatching();
    if (connecting_ >= 0) ::close(connecting_);
    connecting_ = -1;
  }

  void take() {
    if (limit_ == 0) return end();
    answer_ += socket_->read(limit_ - answer_.size());
    if (answer_.size() >= limit_ || announcedBodyCame()) {
      complete_ = answer_.size() < limit_;
      end();
    }
  }

  bool announcedBodyCame() const {
    const qsizetype head = answer_.indexOf("\r\n\r\n");
    if (head < 0) return false;
    const std::optional<qulonglong> length = contentLength(answer_.left(head));
    return length && static_cast<qulonglong>(answer_.size() - head - 4) >= *length;
  }

  void end() {
    if (!done_) return;
    if (limit_ > 0 && !complete_ && socket_->isOpen()) {
      answer_ += socket_->read(limit_ - answer_.size());
      // Without an announced length, the server closing the connection ends the answer.
      complete_ = answer_.size() < limit_ && socket_->error() == QAbstractSocket::RemoteHostClosedError;
    }
    auto done = std::move(done_);
    done_ = nullptr;
    socket_->abort();
    stopConnecting();
    if (limit_ == 0) deleteLater();  // a post has no reader to keep it; a query's reader does
    done();
  }

  QTcpSocket* socket_;
  int connecting_ = -1;  // the connection until the socket takes it
  QSocketNotifier* ready_ = nullptr;
  qint64 limit_;
  std::function<void()> done_;
  qint64 written_ = 0;
  bool sent_ = false;
  QByteArray answer_;
  bool complete_ = false;
};

// The body of a chunked answer; nullopt when it is cut short or malformed.
std::optional<QByteArray> unchunked(const QByteArray& text) {
  QByteArray body;
  qsizetype at = 0;
  for (;;) {
    const qsizetype lineEnd = text.indexOf("\r\n", at);
    if (lineEnd < 0) return std::nullopt;
    bool ok = false;
    const qulonglong size = text.mid(at, lineEnd - at).split(';').value(0).trimmed().toULongLong(&ok, 16);
    if (!ok) return std::nullopt;
    at = lineEnd + 2;
    if (size == 0) return body;
    if (size > static_cast<qulonglong>(text.size() - at)) return std::nullopt;
    body += text.mid(at, static_cast<qsizetype>(size));
    at += static_cast<qsizetype>(size) + 2;
  }
}

// The answer of a query: status, headers and a body of at most `maxBytes`.
HttpResponse parsedAnswer(const QByteArray& answer, bool complete, std::size_t maxBytes) {
  HttpResponse response;
  const qsizetype headEnd = answer.indexOf("\r\n\r\n");
  if (headEnd < 0 || !answer.startsWith("HTTP/1.")) return response;
  const QByteArray head = answer.left(headEnd);
  response.status = head.left(head.indexOf('\n')).split(' ').value(1).toInt();
  QByteArray body = answer.mid(headEnd + 4);
  const std::optional<qulonglong> length = contentLength(head);
  bool whole = complete;
  if (headerValue(head, "transfer-encoding").toLower() == "chunked") {
    const std::optional<QByteArray> decoded = unchunked(body);
    whole = decoded.has_value();
    body = decoded.value_or(body);
  } else if (length) {
    whole = static_cast<qulonglong>(body.size()) >= *length;
    body.truncate(static_cast<qsizetype>(std::min<qulonglong>(*length, body.size())));
  }
  const bool tooLong = static_cast<std::size_t>(body.size()) > maxBytes || (length && *length > maxBytes);
  body.truncate(static_cast<qsizetype>(std::min<std::size_t>(maxBytes, body.size())));
  response.body = body.toStdString();
  response.ok = whole && !tooLong && response.status >= 200 && response.status < 300;
  return response;
}
}  // namespace

QtHttpClient::QtHttpClient(int postTimeoutMs)
    : posts_(std::make_unique<QObject>()), postTimeoutMs_(postTimeoutMs) {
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
  const QUrl target = plainHttpUrl(url);
  if (target.isEmpty()) {
    Notice("crash report not sent: " + url + " is no plain HTTP address");
    return;
  }
  if (reservedHost(target)) return;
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
  new Exchange(posts_.get(), post.url, post.request, postTimeoutMs_, 0, [this] { finished(); });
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
  if (PendingPosts() == 0) return true;
  int sent = 0;
  int unsent = static_cast<int>(waiting_.size());
  for (auto* child : posts_->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
    const auto* post = dynamic_cast<Exchange*>(child);
    if (post && post->Sent())
      ++sent;
    else
      ++unsent;
    delete child;
  }
  waiting_.clear();
  underWay_ = 0;
  const auto reports = [](int n) {
    return std::to_string(n) + (n == 1 ? " crash report was" : " crash reports were");
  };
  if (sent > 0) Notice(reports(sent) + " sent, but the program quit before the server answered");
  if (unsent > 0)
    Notice(reports(unsent) + " not sent: the program quit before " + (unsent == 1 ? "it" : "they") +
           " went out");
  return false;
}

HttpResponse QtHttpClient::Get(const std::string& url, int timeoutMs, std::size_t maxBytes) {
  const QUrl target = plainHttpUrl(url);
  if (target.isEmpty() || reservedHost(target)) return {};
  // Room for the status line and headers besides the body, and one byte to tell a longer body.
  const qint64 limit = static_cast<qint64>(maxBytes) + kMaxAnswerHeadBytes + 1;
  QEventLoop loop;
  QObject owner;
  auto* query = new Exchange(&owner, target, plainRequest("GET", target, {}, {}), timeoutMs, limit,
                             [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
  loop.exec();
  return parsedAnswer(query->Answer(), query->Complete(), maxBytes);
}
