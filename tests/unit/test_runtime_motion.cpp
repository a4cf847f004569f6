// Reduced motion: KDE's kdeglobals as KConfig reads it, what a saver run
// shows in place of the chosen option, and the portal call on a session
// bus socket against a bus that answers oddly or not at all (the answers
// are written here byte by byte; a real bus and portal are the e2e test's).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "desktop_motion.h"

namespace {

using zorb::IniSettings;
using zorb::RunOptions;

TEST(DesktopMotion, KdeGlobals) {
  struct Case {
    const char* text;
    std::optional<bool> want;
  } cases[] = {
      {"[KDE]\nAnimationDurationFactor=0\n", true},
      {"[KDE]\nAnimationDurationFactor=0.0\n", true},
      {"[KDE]\nAnimationDurationFactor = 0\n", true},
      {"[KDE]\nAnimationDurationFactor=1\n", false},
      {"[KDE]\nAnimationDurationFactor=0.5\n", false},
      {"[General]\nAnimationDurationFactor=0\n", std::nullopt},  // another group's
      {"[KDE]\nAnimationDurationFactor=none\n", std::nullopt},
      {"[KDE]\nAnimationDurationFactor=\n", std::nullopt},
      {"[KDE]\nSingleClick=false\n", std::nullopt},
      {"[KDE]\nAnimationDurationFactor=0\nAnimationDurationFactor=1\n", false},  // the last holds
      {"[KDE]\r\nAnimationDurationFactor=0\r\n", true},
      {"[KDE][Colors]\nAnimationDurationFactor=0\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(zorb::kde_reduced_motion_text(c.text), c.want) << c.text;
}

TEST(DesktopMotion, WhatTheSaverShows) {
  const auto make = [](int option, int interval) {
    IniSettings s;
    s.option = option;
    s.interval = interval;
    s.rate = 50;
    s.cats = {1};
    return s;
  };
  std::string why;
  // Asked by --motion reduced: Still, at least 20 s, the rest kept.
  for (int option : {2, 3}) {
    for (auto [interval, shown] : {std::pair{1, 20}, {20, 20}, {35, 35}}) {
      const auto s = zorb::reduced_motion_settings(RunOptions::Motion::Reduced, false,
                                                   make(option, interval), why);
      ASSERT_TRUE(s);
      EXPECT_EQ(*s, make(1, shown));
      EXPECT_EQ(why, "--motion reduced");
    }
  }
  // Still stays as chosen; --motion full shows the chosen option; a
  // headless run asks the desktop nothing.
  EXPECT_FALSE(zorb::reduced_motion_settings(RunOptions::Motion::Reduced, false, make(1, 2), why));
  EXPECT_FALSE(zorb::reduced_motion_settings(RunOptions::Motion::Full, false, make(3, 5), why));
  EXPECT_FALSE(zorb::reduced_motion_settings(RunOptions::Motion::Desktop, true, make(3, 5), why));
}

// --- a session bus that says what it is told to ---

std::string u32le(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
  return s;
}
std::string u32be(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * (3 - i))) & 0xFF);
  return s;
}
void pad(std::string& s, size_t n) {
  while (s.size() % n) s.push_back('\0');
}

// A reply (type 2) or error (3) to `serial` with a body of one variant of
// the type `inner` holding `value` (wrapped twice when `twice`).
std::string reply(bool big, uint8_t type, uint32_t serial, const std::string& inner,
                  uint32_t value, bool twice = false, const std::string& error = "") {
  auto u32 = [&](uint32_t v) { return big ? u32be(v) : u32le(v); };
  std::string body;
  if (type == 2) {
    if (twice) body += std::string("\1v\0", 3);
    body += char(inner.size()) + inner + '\0';
    pad(body, 4);
    body += u32(value);
  }
  std::string fields;
  auto field = [&](uint8_t code, const std::string& sig, const std::string& v) {
    pad(fields, 8);
    fields += char(code);
    fields += std::string(1, char(sig.size())) + sig + '\0';
    fields += v;
  };
  field(5, "u", u32(serial));  // the reply serial, at 4 after its code and "\1u\0"
  if (type == 2) field(8, "g", std::string(1, '\1') + "v" + '\0');
  if (type == 3) field(4, "s", u32(uint32_t(error.size())) + error + '\0');
  std::string m;
  m += big ? 'B' : 'l';
  m += char(type);
  m += '\0';
  m += '\1';
  m += u32(uint32_t(body.size()));
  m += u32(7);
  m += u32(uint32_t(fields.size()));
  m += fields;
  pad(m, 8);
  return m + body;
}

class FakeBus {
 public:
  // `answer` is sent once the client has begun; `hang` keeps the
  // connection open without a word after the authentication.
  FakeBus(std::string answer, bool answer_auth = true) {
    path_ = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zorb-bus-" +
            std::to_string(getpid()) + "-" + std::to_string(++count_);
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    path_.copy(sa.sun_path, sizeof sa.sun_path - 1);
    unlink(path_.c_str());
    EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(listen(listen_, 1), 0);
    thread_ = std::thread([this, answer, answer_auth] {
      const int c = accept(listen_, nullptr, nullptr);
      if (c < 0) return;
      std::string got;
      char buf[4096];
      auto until = [&](const char* what) {
        while (got.find(what) == std::string::npos) {
          const ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) return false;
          got.append(buf, size_t(n));
        }
        return true;
      };
      if (until("\r\n") && answer_auth) {
        (void)!write(c, "OK 0123456789abcdef\r\n", 21);
        if (until("BEGIN\r\n")) (void)!write(c, answer.data(), answer.size());
      }
      // Hold the connection until the client is done with it.
      while (read(c, buf, sizeof buf) > 0) {
      }
      close(c);
    });
  }
  ~FakeBus() {
    thread_.join();
    close(listen_);
    unlink(path_.c_str());
  }
  std::string address() const { return "unix:path=" + path_; }

 private:
  static inline int count_ = 0;
  std::string path_;
  int listen_ = -1;
  std::thread thread_;
};

TEST(DesktopMotion, PortalAnswers) {
  const std::string hello = reply(false, 2, 1, "s", 0);  // any reply to Hello is passed over
  struct Case {
    const char* what;
    std::string answer;
    std::optional<bool> want;
  } cases[] = {
      {"1", hello + reply(false, 2, 2, "u", 1), true},
      {"0", reply(false, 2, 2, "u", 0), false},
      {"big-endian 1", reply(true, 2, 2, "u", 1), true},
      {"a reply to another call first", reply(false, 2, 9, "u", 0) + reply(false, 2, 2, "u", 1), true},
      {"no such key", reply(false, 3, 2, "", 0, false, "org.freedesktop.portal.Error.NotFound"),
       std::nullopt},
      {"no portal", reply(false, 3, 2, "", 0, false, "org.freedesktop.DBus.Error.ServiceUnknown"),
       std::nullopt},
      {"an older portal's Read",
       reply(false, 3, 2, "", 0, false, "org.freedesktop.DBus.Error.UnknownMethod") +
           reply(false, 2, 3, "u", 1, true),
       true},
      {"a string", reply(false, 2, 2, "s", 0), std::nullopt},
      {"not a message", "garbage that is no D-Bus message at all", std::nullopt},
      {"cut short", reply(false, 2, 2, "u", 1).substr(0, 20), std::nullopt},
      {"a body longer than any", [] {
         std::string m = reply(false, 2, 2, "u", 1);
         m.replace(4, 4, u32le(0x7fffffff));
         return m;
       }(), std::nullopt},
      {"no answer at all", "", std::nullopt},
  };
  for (const Case& c : cases) {
    FakeBus bus(c.answer);
    EXPECT_EQ(zorb::portal_reduced_motion(bus.address(), 300), c.want) << c.what;
  }
  {
    FakeBus bus("", false);  // never says OK
    EXPECT_EQ(zorb::portal_reduced_motion(bus.address(), 300), std::nullopt) << "no OK";
  }
  for (const char* address : {"", "tcp:host=localhost,port=1", "unix:path=/nonexistent/bus",
                              "unix:abstract=zorb-no-such-bus-here", "unix:path="})
    EXPECT_EQ(zorb::portal_reduced_motion(address, 300), std::nullopt) << address;
}

}  // namespace
