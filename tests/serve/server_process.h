// zolvek-serve started as a child on a free port of 127.0.0.1, and a plain
// HTTP/1.1 client over a socket for the well-formed requests and the
// malformed ones alike.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child.h"
#include "support/files.h"
#include "support/folder.h"

namespace zolvek::serve_test {

using namespace test_support;

// A connection to 127.0.0.1:port; closed when it goes.
class Connection {
 public:
  explicit Connection(int port, int receive_buffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (receive_buffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // One response: its status line and headers, then as many body bytes as
  // its Content-Length says; nothing when the server closes first.
  struct Response {
    int status = 0;
    std::string headers;
    std::string body;
    std::string header(std::string_view name) const {
      const std::size_t at = headers.find("\r\n" + std::string(name) + ": ");
      if (at == std::string::npos) return {};
      const std::size_t from = at + name.size() + 4;
      return headers.substr(from, headers.find("\r\n", from) - from);
    }
  };
  std::optional<Response> receive() {
    std::size_t end = 0;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return std::nullopt;
    }
    Response response;
    response.headers = pending_.substr(0, end + 2);
    pending_.erase(0, end + 4);
    response.status = std::stoi(response.headers.substr(9, 3));
    // An interim answer (100 Continue) has no body.
    if (response.status < 200) return response;
    const std::size_t length = std::stoul(response.header("Content-Length"));
    while (pending_.size() < length) {
      if (!fill()) return std::nullopt;
    }
    response.body = pending_.substr(0, length);
    pending_.erase(0, length);
    return response;
  }

  // Whether the server closed the connection (after any bytes pending).
  bool closed_by_server() {
    while (fill()) {
    }
    return true;
  }

 private:
  bool fill() {
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  bool connected_ = false;
  std::string pending_;
};

inline std::string get(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n\r\n";
}

inline std::string post(std::string_view target, std::string_view body,
                        std::string_view type = "application/json") {
  return "POST " + std::string(target) +
         " HTTP/1.1\r\nHost: test\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// A running server with the example grid as the model "es" (and its
// further arguments); killed when it goes, if the test did not stop it.
class Server {
 public:
  explicit Server(const std::filesystem::path& grid, std::vector<std::string> arguments = {})
      : child_(launch(grid, std::move(arguments))) {
    // The server writes its port once it accepts; a server that ended
    // first leaves the port 0 and the test fails on it.
    const auto log = folder_.path() / "stderr";
    for (int tries = 0; tries < 3000 && port_ == 0; ++tries) {
      const std::string text = read_whole_file(log).value_or("");
      const std::size_t at = text.find("listening on 127.0.0.1:");
      if (at != std::string::npos) {
        port_ = std::stoi(text.substr(at + 23));
      } else if (ended()) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

  int port() const { return port_; }

  // Whether the child has ended, left to be waited for.
  bool ended() const {
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(child_.pid()), &info, WEXITED | WNOHANG | WNOWAIT);
    return info.si_pid != 0;
  }
  pid_t pid() const { return child_.pid(); }
  Outcome stop(int signal = SIGTERM) {
    ::kill(child_.pid(), signal);
    return child_.wait();
  }

  // One request on a fresh connection.
  std::optional<Connection::Response> ask(std::string_view request) const {
    Connection connection(port_);
    connection.send(request);
    return connection.receive();
  }

 private:
  Child launch(const std::filesystem::path& grid, std::vector<std::string> arguments) {
    std::vector<std::string> argv = {ZOLVEK_SERVE, "-g", "es=" + grid.string(), "--listen",
                                     "127.0.0.1:0"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Child({.argv = std::move(argv), .captures = folder_.path()});
  }

  Folder folder_{"zolvek-serve-test"};
  Child child_;
  int port_ = 0;
};

}  // namespace zolvek::serve_test
