// The web front-end's local server (cpp-httplib): one page on 127.0.0.1
// for one operator, the screen's current view for that page, and the
// answers the page gives to the prompts.
//
// Guards on every request: the Host must be "127.0.0.1:PORT" (a name that
// resolves to this machine is not enough: 421, against DNS rebinding), the
// address must carry the token (128 random bits; 403), a POST with an
// Origin other than the page's own is refused (403), and the API answers
// only the page that holds the session (409). The first page loaded takes
// the session; another tab or browser gets the "already open" page. Every
// answer says Cache-Control: no-store. Nothing is logged of a request.
//
// The page asks for the view again as soon as it has one (a long poll), so
// the server knows the window is gone when it stops asking or says
// good-bye (closed, or reloaded: a reload takes the session back within
// the grace time).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zq::screen::web {

struct ServerTimes {
  std::chrono::milliseconds poll_hold{2000};     // how long a poll waits for a new view
  std::chrono::milliseconds silence{10000};      // no request for this long: the window is gone
  std::chrono::milliseconds reload_grace{3000};  // after a good-bye, time for a reload to come back
};

class Server {
 public:
  explicit Server(ServerTimes times = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 on `port` (0: a free one) and starts serving. False
  // (with a log line) when it cannot.
  bool start(int port);
  int port() const { return port_; }
  // The page's address with its token (for the operator and the browser
  // only: never logged).
  std::string address() const;

  // The page to serve (HTML); {{TOKEN}}, {{SESSION}} are filled per load.
  void set_page(std::string html, std::string busy_html);

  // Makes `view` the screen's current view (the page draws it next).
  void publish(nlohmann::json view);

  // An answer check: given the page's answer, returns "" when it was taken
  // (its fields are in the data block then) or why it was refused.
  using Check = std::function<std::string(const nlohmann::json& answer)>;
  // Waits until the page gives prompt `prompt_id` an answer that `check`
  // takes; false when the window is gone meanwhile.
  bool wait_answer(long prompt_id, const Check& check);
  // Lets `ms` pass; false as soon as the window is gone.
  bool pause(std::chrono::milliseconds ms);
  // Whether a window had the page and is gone now.
  bool window_gone();

 private:
  void route();
  bool guard(const httplib::Request& req, httplib::Response& res, bool post);
  bool session_ok(const httplib::Request& req, httplib::Response& res);
  bool gone_locked(std::chrono::steady_clock::time_point now) const;

  ServerTimes times_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  int port_ = 0;
  std::string token_;
  std::string page_;
  std::string busy_page_;

  std::mutex mutex_;
  std::condition_variable changed_;
  nlohmann::json view_;
  long view_seq_ = 0;
  std::string session_;  // the page that holds the screen; empty: none yet
  std::chrono::steady_clock::time_point last_contact_;
  std::optional<std::chrono::steady_clock::time_point> bye_at_;
  long prompt_id_ = -1;  // the prompt that waits for an answer
  const Check* check_ = nullptr;
  bool answered_ = false;
};

}  // namespace zq::screen::web
