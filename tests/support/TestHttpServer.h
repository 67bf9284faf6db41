/*
 * Serves HTTP for tests from a QTcpServer on the test's event loop. Each accepted socket gets its
 * own heap buffer, freed on disconnect; every readyRead appends to it and calls serve, which waits
 * for a complete head and body, records the Request and answers by the mode current at that
 * moment. DecodeForm splits a URL-encoded body into decoded name and value pairs for checking what
 * a client posted.
 */
#pragma once
#include <sys/socket.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// A tiny HTTP/1.1 server on 127.0.0.1 for tests, run by the test's event loop. It records every
/// request and answers 200 with `body`, answers 500, never answers (hangs), answers 200 with a
/// body announced as 4 GB that it keeps writing as long as the client reads (endless), or resets
/// the connection (reset).
class TestHttpServer {
public:
  enum class Mode { Ok, Error500, Hang, Endless, Reset };

  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string raw;  // the request's bytes as they came
  };

  explicit TestHttpServer(Mode mode = Mode::Ok) : mode_(mode) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // One buffer per connection, since a request may arrive over several reads.
        auto* buffer = new QByteArray();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
          delete buffer;
          // deleteLater rather than delete, because the socket is still emitting the signal.
          socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          // serve handles at most one request per call; bytes of a following request stay in the
          // buffer until the next read.
          serve(*socket, *buffer);
        });
      }
    });
  }

  /// "http://127.0.0.1:PORT".
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  void SetMode(Mode mode) { mode_ = mode; }
  void SetBody(std::string body) { body_ = std::move(body); }
  /// Answers with these bytes as they stand (status line, headers and body), then closes.
  void SetRawAnswer(std::string answer) { rawAnswer_ = std::move(answer); }

  /// A base address where nothing listens.
  static std::string UnusedUrl() {
    // Binds a free port and releases it, so nothing listens there unless something else takes it
    // meanwhile.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const auto port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port);
  }

  std::vector<Request> requests;
  /// Endless mode: the body bytes the client's connection took, and whether it went away.
  qint64 bodyBytesSent = 0;
  bool clientLeft = false;

private:
  void writeEndlessly(QTcpSocket& socket) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4294967296\r\n\r\n";
    socket.write(head.data(), static_cast<qint64>(head.size()));
    const QByteArray chunk(64 * 1024, 'x');
    // Tops up only while less than one 64 KB chunk is queued, so writing follows what the client
    // takes instead of filling memory.
    auto more = [this, &socket, chunk] {
      while (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() < chunk.size()) {
        socket.write(chunk);
        bodyBytesSent += chunk.size();
      }
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, more);
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { clientLeft = true; });
    more();
  }

  void serve(QTcpSocket& socket, QByteArray& buffer) {
    // Nothing is parsed until the blank line ending the head has arrived.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request r;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0).toStdString();
    r.path = first.value(1).toStdString();
    // Lines without a colon are skipped; a repeated header keeps its last value.
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      r.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
          lines[i].mid(colon + 1).trimmed().toStdString();
    }
    const auto length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0ul;
    if (static_cast<unsigned long>(buffer.size() - end - 4) < length) return;
    r.body = buffer.mid(end + 4, static_cast<int>(length)).toStdString();
    r.raw = buffer.left(end + 4 + static_cast<int>(length)).toStdString();
    // Removes this request's bytes so that whatever follows starts the next one.
    buffer.remove(0, end + 4 + static_cast<int>(length));
    requests.push_back(r);
    if (mode_ == Mode::Hang) return;
    if (mode_ == Mode::Endless) return writeEndlessly(socket);
    if (mode_ == Mode::Reset) {
      const linger now{1, 0};  // closing sends a reset
      ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
      return socket.abort();
    }
    const std::string status = mode_ == Mode::Ok ? "200 OK" : "500 Internal Server Error";
    // A raw answer, when set, replaces the status, headers and body, for Ok and Error500 alike.
    const std::string answer =
        !rawAnswer_.empty() ? rawAnswer_
                            : "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
    socket.write(answer.data(), static_cast<qint64>(answer.size()));
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  Mode mode_;
  std::string body_ = "ok";
  std::string rawAnswer_;
};

/// The fields of an application/x-www-form-urlencoded body, in their order.
inline std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body) {
  // '+' becomes a space and %XX its byte; a '%' with fewer than two characters after it is copied
  // as is, so "50%" stays "50%" while "a%41" gives "aA".
  auto decode = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out += ' ';
      } else if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  // An empty body gives no fields; otherwise each '&' starts one, so "a=1&" gives ("a","1") and
  // ("",""), and a field without '=' gets an empty value.
  while (start <= body.size() && !body.empty()) {
    std::size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    const std::string pair = body.substr(start, amp - start);
    const std::size_t eq = pair.find('=');
    fields.emplace_back(decode(pair.substr(0, eq)),
                        eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
    start = amp + 1;
  }
  return fields;
}
