/*
 * Gives one browser window at a time the program's screen over local HTTP. The program's side
 * publishes views and blocks in wait_answer() or pause(), while worker threads serve the page,
 * hold its polls for a newer view, and run the check on its answers. Both sides share the view,
 * the session and the current prompt under `mutex_` and wake each other through `changed_`. Call
 * set_page() before start(), and publish or wait after it.
 */
#include "web_server.h"

#include <httplib.h>

#include <array>
#include <cstdio>

#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::screen::web {
namespace {

using Clock = std::chrono::steady_clock;

// 128 random bits as 32 hexadecimal digits; "" when the system gives none.
std::string random_hex() {
  std::array<unsigned char, 16> bytes{};
  if (!zq::platform::random_bytes(bytes.data(), bytes.size())) return "";
  std::string out;
  for (unsigned char b : bytes) {
    char two[3];
    // Padded to two digits, so the byte 10 gives "0a" and the length is always 32.
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Compares without stopping at the first difference, so that the time
// taken tells nothing of how much of a guess was right.
bool same_secret(const std::string& given, const std::string& secret) {
  // The length is no secret, so it may end the comparison early. An empty secret matches nothing,
  // not even an empty guess.
  if (given.size() != secret.size() || secret.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < secret.size(); ++i)
    diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return diff == 0;
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  // Goes on after the inserted text, so a `with` that contains `what` cannot loop forever.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

void refuse(httplib::Response& res, int status, const char* why) {
  res.status = status;
  res.set_content(why, "text/plain; charset=utf-8");
}

}  // namespace

Server::Server(ServerTimes times) : times_(times), http_(std::make_unique<httplib::Server>()) {}

Server::~Server() {
  // Stopping makes the listening thread return; it uses this object, so it must be joined before
  // the members go.
  http_->stop();
  if (thread_.joinable()) thread_.join();
}

// Meaningful only after start() has succeeded, which sets the port and the token.
std::string Server::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?t=" + token_;
}

// Takes no lock, so it must run before the workers can read the pages.
void Server::set_page(std::string html, std::string busy_html) {
  page_ = std::move(html);
  busy_page_ = std::move(busy_html);
}

bool Server::start(int port) {
  token_ = random_hex();
  if (token_.empty()) {
    zq::log_line("screen", "web front-end: no random bytes for the page's token");
    return false;
  }
  // Long polls hold a worker each; a second tab and the browser's spare
  // connections must still be answered.
  http_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  // An idle kept-alive connection occupies a worker, so it is let go after two seconds.
  http_->set_keep_alive_timeout(2);
  // A view is a few small writes: without this, the client's delayed
  // acknowledgement holds each answer back by tens of milliseconds.
  http_->set_tcp_nodelay(true);
  http_->set_payload_max_length(64 * 1024);
  // The page carries its style and script inline, so the policy has to allow both; its requests
  // may go only to this server. The page's address contains the token, hence no referrer and no
  // caching.
  http_->set_default_headers({
      {"Cache-Control", "no-store"},
      {"Pragma", "no-cache"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
       "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
       "frame-ancestors 'none'"},
  });
  route();
  // Binding happens on the calling thread, so a failure can be returned and the port is known
  // before the first request, where guard() needs it.
  if (port > 0) {
    if (!http_->bind_to_port("127.0.0.1", port)) {
      zq::log_line("screen", "web front-end: cannot listen on 127.0.0.1:" + std::to_string(port));
      return false;
    }
    port_ = port;
  } else {
    port_ = http_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      zq::log_line("screen", "web front-end: cannot listen on 127.0.0.1");
      return false;
    }
  }
  last_contact_ = Clock::now();
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  zq::log_line("screen", "web front-end serving on 127.0.0.1:" + std::to_string(port_));
  return true;
}

bool Server::guard(const httplib::Request& req, httplib::Response& res, bool post) {
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  // The host must be written exactly so: with port 8080, "localhost:8080" gets a 421.
  if (req.get_header_value("Host") != own) {
    refuse(res, 421, "Endereço incorreto.");
    return false;
  }
  if (!same_secret(req.get_param_value("t"), token_)) {
    refuse(res, 403, "Acesso negado.");
    return false;
  }
  if (post) {
    // A missing Origin is accepted; one that is present must be this server's own.
    if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + own) {
      refuse(res, 403, "Origem recusada.");
      return false;
    }
    if (req.get_header_value("Sec-Fetch-Site") == "cross-site") {
      refuse(res, 403, "Origem recusada.");
      return false;
    }
  }
  return true;
}

// Called with the mutex held.
bool Server::session_ok(const httplib::Request& req, httplib::Response& res) {
  if (session_.empty() || !same_secret(req.get_param_value("s"), session_)) {
    refuse(res, 409, "O terminal está aberto em outra janela.");
    return false;
  }
  // Every request with the right session counts as a sign of life for gone_locked().
  last_contact_ = Clock::now();
  return true;
}

void Server::route() {
  // Any path but the four below, with or without the token.
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const bool known = req.path == "/" || req.path == "/state" || req.path == "/answer" ||
                       req.path == "/bye";
    // Runs before the path is judged, so an unknown path without the token gets 403, not 404.
    if (!guard(req, res, req.method == "POST")) return httplib::Server::HandlerResponse::Handled;
    if (!known) {
      refuse(res, 404, "Não encontrado.");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http_->Get("/", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // A reload says good-bye and comes back at once: it takes the screen
    // back. Any other second page finds it taken.
    const bool free = session_.empty() || (bye_at_ && now - *bye_at_ <= times_.reload_grace);
    if (!free) {
      res.status = 409;
      res.set_content(busy_page_, "text/html; charset=utf-8");
      return;
    }
    // From here the earlier window's requests get 409; the notification below wakes a poll it may
    // still be holding.
    session_ = random_hex();
    // Left set, the old good-bye would make gone_locked() report the new window as gone once the
    // grace time is over.
    bye_at_.reset();
    last_contact_ = now;
    // A copy, so that the placeholders are still there for the next load.
    std::string page = page_;
    replace_all(page, "{{TOKEN}}", token_);
    replace_all(page, "{{SESSION}}", session_);
    res.set_content(page, "text/html; charset=utf-8");
    changed_.notify_all();
  });

  http_->Get("/state", [this](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    if (!session_ok(req, res)) return;
    long seen = -1;
    try {
      seen = std::stol(req.get_param_value("seen"));
    } catch (...) {
      // A missing or unreadable number counts as having seen no view.
      seen = -1;
    }
    // The wait releases the mutex, and another page load may change the session meanwhile.
    const std::string session = session_;
    // Contact is not renewed during the hold, so `silence` must be longer than `poll_hold` or a
    // quietly polling window would count as gone.
    changed_.wait_for(lock, times_.poll_hold,
                      [&] { return view_seq_ > seen || session_ != session; });
    if (session_ != session) return refuse(res, 409, "O terminal está aberto em outra janela.");
    if (view_seq_ <= seen) {
      last_contact_ = Clock::now();
      res.status = 204;
      return;
    }
    // The program runs its display procedures in a burst before its next
    // prompt or pause: the view goes out once the burst is over (a few
    // milliseconds without a change), not once for each of them.
    const auto settle_until = Clock::now() + std::chrono::milliseconds(30);
    // Ends after 3 ms without a change, or at about 30 ms in all, so that a steady stream of views
    // cannot hold the answer back. Changes at 0, 2 and 4 ms go out together at about 7 ms.
    for (long before = view_seq_; Clock::now() < settle_until; before = view_seq_)
      if (!changed_.wait_for(lock, std::chrono::milliseconds(3), [&] { return view_seq_ != before; })) break;
    last_contact_ = Clock::now();
    res.set_content(nlohmann::json{{"seq", view_seq_}, {"view", view_}}.dump(),
                    "application/json; charset=utf-8");
  });

  http_->Post("/answer", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    if (!session_ok(req, res)) return;
    // Without exceptions: unreadable text gives a discarded value, tested next.
    const auto answer = nlohmann::json::parse(req.body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object() || !answer.contains("prompt") ||
        !answer["prompt"].is_number_integer())
      return refuse(res, 400, "Resposta ilegível.");
    // Only the first accepted answer to the current prompt counts; a late or repeated one gets
    // 409, as does one sent between prompts.
    if (answered_ || !check_ || answer["prompt"].get<long>() != prompt_id_)
      return refuse(res, 409, "Esta tela já foi respondida.");
    // Runs on a worker with the mutex held while the program is blocked in wait_answer(), so it
    // can fill the block without a race. It must not call a Server method that locks.
    const std::string why = (*check_)(answer);
    if (!why.empty()) return refuse(res, 400, why.c_str());
    answered_ = true;
    res.set_content("{}", "application/json");
    changed_.notify_all();
  });

  http_->Post("/bye", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    if (!session_ok(req, res)) return;
    // The session stays; only the time is noted, so a reload can return within the grace time.
    bye_at_ = Clock::now();
    res.set_content("{}", "application/json");
    changed_.notify_all();
  });
}

void Server::publish(nlohmann::json view) {
  std::lock_guard lock(mutex_);
  view_ = std::move(view);
  ++view_seq_;
  changed_.notify_all();
}

// Called with the mutex held. A window is gone after a good-bye with no reload in time, or after
// too long without any request.
bool Server::gone_locked(Clock::time_point now) const {
  if (session_.empty()) return false;  // no window yet: the operator may still open the page
  if (bye_at_ && now - *bye_at_ > times_.reload_grace) return true;
  return now - last_contact_ > times_.silence;
}

bool Server::window_gone() {
  std::lock_guard lock(mutex_);
  return gone_locked(Clock::now());
}

// Only a pointer to `check` is kept, so it must live until this returns; it is cleared under the
// lock, and no worker can use it afterwards.
bool Server::wait_answer(long prompt_id, const Check& check) {
  std::unique_lock lock(mutex_);
  prompt_id_ = prompt_id;
  check_ = &check;
  answered_ = false;
  for (;;) {
    // Nobody signals silence, so the wait ends every 250 ms to look for it.
    changed_.wait_for(lock, std::chrono::milliseconds(250));
    // Tested first: an accepted answer counts even if the window has gone since.
    if (answered_) break;
    if (gone_locked(Clock::now())) break;
  }
  const bool got = answered_;
  check_ = nullptr;
  prompt_id_ = -1;
  answered_ = false;
  return got;
}

// True when the whole time has passed, false as soon as the window is found gone.
bool Server::pause(std::chrono::milliseconds ms) {
  const auto until = Clock::now() + ms;
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = Clock::now();
    if (gone_locked(now)) return false;
    if (now >= until) return true;
    // Waking early only repeats the loop. Undisturbed, 600 ms are waited as 250, 250 and 100.
    changed_.wait_for(lock, std::min<Clock::duration>(until - now, std::chrono::milliseconds(250)));
  }
}

}  // namespace zq::screen::web
