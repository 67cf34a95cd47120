#include "serve/server.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>  // before Asio, whose headers use std::exchange

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <climits>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "records/io/failure.h"

namespace zolvek::serve {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
// Each worker runs an event loop of its own, which alone runs the handlers
// of its connections: no strand and no hand-over between threads on a
// request's way. The executor's type is spelt out, so that no call goes
// through a type-erased executor.
using Loop = net::io_context;
using Executor = Loop::executor_type;
using Socket = tcp::socket::rebind_executor<Executor>::other;
using Stream = beast::basic_stream<tcp, Executor>;

constexpr std::string_view TAG = "zolvek-serve: ";

// A connection's read buffer: small while it waits for headers, large while
// a body of more than the small one comes in.
constexpr std::size_t SMALL_BUFFER = 8192;
constexpr std::size_t BODY_BUFFER = 256 * 1024;

// The page's script, style, pictures and requests come from this server
// alone; no inline script or style, no plug-ins, no other site's frame.
constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'none'";

// `text` on standard error, as far as it takes it.
void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One line on standard error in one write, so that the lines of several
// threads never mix.
void log_line(std::string line) {
  line += '\n';
  write_all(line);
}

// The access lines of the calling worker's loop: kept while the handlers
// ready now run, then written together in one write of whole lines, a
// system call less for most requests. A write holds at most PIPE_BUF bytes,
// so that lines of several threads never mix, on a pipe either.
class AccessLog {
 public:
  // "PEER METHOD PATH STATUS BYTES MS": the path without its query, whose
  // values are the users' own; control characters escaped.
  void add(const Executor& loop, std::string_view peer, std::string_view method,
           std::string_view path, unsigned status, std::size_t bytes, Clock::time_point start) {
    char ms[32];
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const std::string_view took(
        ms, std::to_chars(ms, ms + sizeof ms, elapsed, std::chars_format::fixed, 3).ptr);
    line_.assign(TAG).append(peer).append(1, ' ').append(records::escaped(method));
    line_.append(1, ' ').append(records::escaped(path)).append(1, ' ');
    line_.append(std::to_string(status)).append(1, ' ').append(std::to_string(bytes));
    line_.append(1, ' ').append(took).append(1, '\n');
    if (pending_.size() + line_.size() > PIPE_BUF) flush();
    if (pending_.empty()) net::post(loop, [] { lines().flush(); });
    pending_ += line_;
  }

  void flush() {
    write_all(pending_);
    pending_.clear();
  }

  static AccessLog& lines() {
    thread_local AccessLog log;
    return log;
  }

 private:
  std::string line_;
  std::string pending_;
};

void log_request(const Executor& loop, std::string_view peer, std::string_view method,
                 std::string_view path, unsigned status, std::size_t bytes,
                 Clock::time_point start) {
  AccessLog::lines().add(loop, peer, method, path, status, bytes, start);
}

std::string shown_endpoint(const tcp::endpoint& endpoint) {
  const net::ip::address address = endpoint.address();
  const std::string text = address.to_string();
  return (address.is_v6() ? "[" + text + "]" : text) + ":" + std::to_string(endpoint.port());
}

class Session;

class Server {
 public:
  // The acceptor, its retry timer and the stop signals run on the first
  // worker's loop; the connections are dealt to the loops in turn. Each
  // loop runs until the drain, and then until its connections are done.
  Server(const Site& site, const Limits& limits, const std::vector<std::unique_ptr<Loop>>& loops)
      : site_(site),
        limits_(limits),
        loops_(loops),
        acceptor_(loops.front()->get_executor()),
        retry_(loops.front()->get_executor()) {
    for (const auto& loop : loops_) running_.push_back(net::make_work_guard(*loop));
  }

  Executor executor() const { return loops_.front()->get_executor(); }

  // Binds and listens, or the reason it cannot.
  std::optional<std::string> listen(const tcp::endpoint& endpoint) {
    beast::error_code error;
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) return error.message();
    return std::nullopt;
  }
  tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }

  void accept();
  void drain();

  // A request's place among those in work (answered or being written): the
  // workers' and the queue's; false when they are all taken.
  bool admit() {
    const std::size_t most = static_cast<std::size_t>(limits_.threads) + limits_.queue;
    std::size_t now = admitted_.load();
    while (now < most) {
      if (admitted_.compare_exchange_weak(now, now + 1)) return true;
    }
    return false;
  }
  void release() { admitted_.fetch_sub(1); }
  bool draining() const { return draining_.load(); }
  void forget(const Session* session) {
    const std::lock_guard guard(lock_);
    sessions_.erase(session);
  }

  const Site& site() const { return site_; }
  const Limits& limits() const { return limits_; }

 private:
  void on_accept(beast::error_code error, Socket socket);

  const Site& site_;
  const Limits& limits_;
  const std::vector<std::unique_ptr<Loop>>& loops_;
  std::vector<net::executor_work_guard<Executor>> running_;
  std::size_t next_loop_ = 0;
  net::basic_socket_acceptor<tcp, Executor> acceptor_;
  net::basic_waitable_timer<Clock, net::wait_traits<Clock>, Executor> retry_;
  std::mutex lock_;
  std::unordered_map<const Session*, std::weak_ptr<Session>> sessions_;
  std::atomic<std::size_t> admitted_{0};
  std::atomic<bool> draining_{false};
};

// One connection: requests read, answered and written one after another on
// its loop.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Socket socket, Server& server, std::string peer)
      : stream_(std::move(socket)), server_(server), peer_(std::move(peer)) {}
  ~Session() { server_.forget(this); }

  void start() { read(); }
  auto executor() { return stream_.get_executor(); }

  // On its loop: a connection waiting for a request of which no byte has
  // come is closed; one with a request begun lets it finish.
  void drain() {
    if (reading_ && !parser_->got_some() && buffer_.size() == 0) stream_.cancel();
  }

 private:
  void read() {
    if (server_.draining()) return close();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits().max_header));
    parser_->body_limit(server_.limits().max_body);
    // One deadline for the whole request, headers and body.
    stream_.expires_after(server_.limits().timeout);
    reading_ = true;
    start_ = Clock::now();
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::on_header, shared_from_this()));
  }

  // The headers in: the request takes its place before its body is read,
  // so that the bodies in memory are bounded by the places.
  void on_header(beast::error_code error, std::size_t) {
    if (parser_->is_header_done()) {
      method_ = std::string(parser_->get().method_string());
      const std::string_view target = parser_->get().target();
      path_ = std::string(target.substr(0, target.find('?')));
    } else {
      method_ = path_ = "-";
    }
    if (error) return on_read_error(error);
    if (!server_.admit()) {
      reading_ = false;
      return reply(error_reply(503, "every worker is busy and the queue is full"), false);
    }
    admitted_ = true;
    if (parser_->is_done()) return on_read({}, 0);
    // A client that waits for a go-ahead to send its body (curl does, for a body
    // of more than 1 KiB) is given it now that the request has a place.
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
      return net::async_write(stream_, net::buffer(CONTINUE.data(), CONTINUE.size()),
                              [self = shared_from_this()](beast::error_code e, std::size_t) {
                                if (e) return self->close();
                                self->read_body();
                              });
    }
    read_body();
  }

  void read_body() {
    // A large body is read in large pieces: the buffer reads at most what
    // it holds, and an idle connection's buffer stays small.
    const auto length = parser_->content_length();
    if (!length || *length > SMALL_BUFFER) buffer_.reserve(BODY_BUFFER);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::on_read, shared_from_this()));
  }

  void on_read(beast::error_code error, std::size_t) {
    reading_ = false;
    if (error) return on_read_error(error);
    const auto& request = parser_->get();
    const std::string_view type = request[http::field::content_type];
    reply(server_.site().answer({.method = request.method_string(),
                                 .target = request.target(),
                                 .content_type = type,
                                 .body = request.body()}),
          request.keep_alive());
  }

  // A request that did not arrive whole: a connection closed or idle past
  // the timeout is closed; a request past a limit or malformed is answered,
  // and then the connection is closed.
  void on_read_error(beast::error_code error) {
    if (error == http::error::end_of_stream || error == net::error::operation_aborted ||
        error == net::error::connection_reset) {
      return close();
    }
    if (error == beast::error::timeout) {
      if (parser_->got_some()) log_request(executor(), peer_, method_, path_, 408, 0, start_);
      return close();
    }
    const Limits& limits = server_.limits();
    if (error == http::error::body_limit) {
      return reply(error_reply(413, "the body is larger than the " +
                                        std::to_string(limits.max_body) + " bytes of --max-body"),
                   false);
    }
    if (error == http::error::header_limit) {
      return reply(error_reply(431, "the request line and headers exceed " +
                                        std::to_string(limits.max_header) + " bytes"),
                   false);
    }
    reply(error_reply(400, "malformed request: " + error.message()), false);
  }

  void reply(Reply answer, bool keep_alive) {
    response_ = {};
    response_.version(11);
    response_.result(static_cast<unsigned>(answer.status));
    response_.set(http::field::content_type, answer.content_type);
    if (!answer.allow.empty()) response_.set(http::field::allow, answer.allow);
    if (!answer.cache_control.empty()) {
      response_.set(http::field::cache_control, answer.cache_control);
    }
    // Every answer, the page's and the API's: its type as given, nothing
    // loaded from elsewhere, no framing by other sites.
    response_.set("X-Content-Type-Options", "nosniff");
    response_.set("Content-Security-Policy", CONTENT_SECURITY_POLICY);
    response_.set("Referrer-Policy", "no-referrer");
    response_.keep_alive(keep_alive && !server_.draining());
    response_.body() = std::move(answer.body);
    response_.prepare_payload();
    stream_.expires_after(server_.limits().timeout);
    http::async_write(stream_, response_,
                      beast::bind_front_handler(&Session::on_write, shared_from_this()));
  }

  void on_write(beast::error_code error, std::size_t bytes) {
    log_request(executor(), peer_, method_, path_, response_.result_int(), bytes, start_);
    leave();
    const bool keep_alive = response_.keep_alive();
    // What the request and its answer held goes before the next wait.
    response_ = {};
    parser_.reset();
    if (buffer_.size() == 0 && buffer_.capacity() > SMALL_BUFFER) buffer_.shrink_to_fit();
    if (error || !keep_alive) return close();
    read();
  }

  // The request gives its place back.
  void leave() {
    if (admitted_) server_.release();
    admitted_ = false;
  }

  void close() {
    leave();
    reading_ = false;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  Server& server_;
  std::string peer_;
  std::string method_;
  std::string path_;
  Clock::time_point start_;
  bool reading_ = false;
  bool admitted_ = false;
};

void Server::accept() {
  Loop& loop = *loops_[next_loop_];
  next_loop_ = (next_loop_ + 1) % loops_.size();
  acceptor_.async_accept(loop.get_executor(), beast::bind_front_handler(&Server::on_accept, this));
}

// A connection past --max-connections: 503 written as far as the socket
// takes it at once, and closed.
void refuse(Socket& socket) {
  static const std::string answer = [] {
    const std::string body = error_body("too many connections");
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }();
  [[maybe_unused]] const ssize_t sent =
      ::send(socket.native_handle(), answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

void Server::on_accept(beast::error_code error, Socket socket) {
  if (error == net::error::operation_aborted || !acceptor_.is_open()) return;
  if (error) {
    // Out of descriptors or memory for the moment: try again shortly.
    retry_.expires_after(std::chrono::milliseconds(50));
    retry_.async_wait([this](beast::error_code e) {
      if (!e && acceptor_.is_open()) accept();
    });
    return;
  }
  beast::error_code ignored;
  const tcp::endpoint remote = socket.remote_endpoint(ignored);
  // An answer goes out at once, not held back to be joined to the next.
  socket.set_option(tcp::no_delay(true), ignored);
  const std::string peer = remote.address().to_string();
  std::shared_ptr<Session> session;
  {
    const std::lock_guard guard(lock_);
    if (sessions_.size() < limits_.max_connections) {
      session = std::make_shared<Session>(std::move(socket), *this, peer);
      sessions_.emplace(session.get(), session);
    }
  }
  if (session) {
    // Everything of a session runs on its loop, its first read too.
    net::dispatch(session->executor(), [session] { session->start(); });
  } else {
    const Clock::time_point start = Clock::now();
    refuse(socket);
    log_request(executor(), peer, "-", "-", 503, 0, start);
  }
  accept();
}

void Server::drain() {
  draining_ = true;
  beast::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
  running_.clear();
  std::vector<std::shared_ptr<Session>> open;
  {
    const std::lock_guard guard(lock_);
    for (const auto& [key, weak] : sessions_) {
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
  }
  // Outside the lock: a session whose own work ended meanwhile is destroyed
  // when the last of these references goes, and its destructor takes the lock.
  for (auto& session : open) {
    net::post(session->executor(), [session] { session->drain(); });
  }
}

// Descriptors enough for the connections: the soft limit raised to the hard one.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int serve(const Site& site, const Listen& listen, const Limits& limits) {
  std::signal(SIGPIPE, SIG_IGN);
  raise_descriptor_limit();
  std::vector<std::unique_ptr<Loop>> loops;
  for (int k = 0; k < limits.threads; ++k) loops.push_back(std::make_unique<Loop>(1));
  Server server(site, limits, loops);
  beast::error_code error;
  const net::ip::address address = net::ip::make_address(listen.address, error);
  const std::string wanted = listen.address + ":" + std::to_string(listen.port);
  if (error) {
    log_line(std::string(TAG) + "cannot listen on " + records::escaped(wanted) + ": " +
             "not an IP address");
    return 1;
  }
  if (const auto why = server.listen({address, listen.port})) {
    log_line(std::string(TAG) + "cannot listen on " + records::escaped(wanted) + ": " + *why);
    return 1;
  }
  net::signal_set signals(server.executor(), SIGTERM, SIGINT);
  signals.async_wait([&server](beast::error_code e, int) {
    if (!e) server.drain();
  });
  server.accept();
  log_line(std::string(TAG) + "listening on " + shown_endpoint(server.local_endpoint()));
  std::vector<std::thread> workers;
  for (int k = 1; k < limits.threads; ++k) {
    workers.emplace_back([&loop = *loops[k]] { loop.run(); });
  }
  loops.front()->run();
  for (std::thread& worker : workers) worker.join();
  return 0;
}

}  // namespace zolvek::serve
