/*
 * Decides which displays to try and in what order, and words the messages for when that fails; it
 * opens nothing itself. from_environment takes the variables once and plan_display weighs that
 * copy against the drivers parse_display_drivers read. The plan that results is headless, an
 * error, or a list of tries in order; cannot_open_message later pairs such tries with the reasons
 * they failed.
 */
#include "display_choice.h"

#include <algorithm>
#include <cstdlib>

namespace zorb {

namespace {

std::optional<DisplayDriver> driver_named(const std::string& s) {
  if (s == "x11") return DisplayDriver::X11;
  if (s == "wayland") return DisplayDriver::Wayland;
  return std::nullopt;
}

// Empty parts are kept: "x11," gives "x11" and "", and an empty string gives one empty word.
// parse_display_drivers refuses such a word, while plan_display passes over it in SDL's list.
std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

const char* variable_of(DisplayDriver d) { return d == DisplayDriver::X11 ? "DISPLAY" : "WAYLAND_DISPLAY"; }

}  // namespace

bool parse_display_drivers(const std::string& s, std::vector<DisplayDriver>& out) {
  // Gathered aside, so that `out` is untouched when a word is unknown or comes twice.
  std::vector<DisplayDriver> list;
  for (const std::string& word : split_commas(s)) {
    const auto d = driver_named(word);
    if (!d || std::find(list.begin(), list.end(), *d) != list.end()) return false;
    list.push_back(*d);
  }
  out = std::move(list);
  return true;
}

DisplayEnv DisplayEnv::from_environment() {
  // An unset variable and an empty one both come out empty, and the plan treats them alike.
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  return DisplayEnv{get("DISPLAY"), get("WAYLAND_DISPLAY"), get("SDL_VIDEODRIVER"), get("WAYLAND_SOCKET")};
}

DisplayPlan plan_display(const DisplayEnv& env, const std::vector<DisplayDriver>& drivers, bool embedded) {
  DisplayPlan plan;
  // Tested before the drivers, so a run without any of these variables is headless even if a
  // driver was asked for.
  if (env.x11.empty() && env.wayland.empty() && env.wayland_socket.empty()) {
    plan.headless = true;
    return plan;
  }
  std::vector<DisplayDriver> order = drivers;
  if (order.empty()) {
    // The variable SDL programs read puts the displays it names (of those
    // we know) first; the others follow in the usual order.
    if (!embedded)
      for (const std::string& word : split_commas(env.sdl_videodriver))
        if (const auto d = driver_named(word); d && std::find(order.begin(), order.end(), *d) == order.end())
          order.push_back(*d);
    // SDL_VIDEODRIVER=wayland gives Wayland, then X11; without a driver we know in it the order is
    // X11, then Wayland.
    for (DisplayDriver d : {DisplayDriver::X11, DisplayDriver::Wayland})
      if (std::find(order.begin(), order.end(), d) == order.end()) order.push_back(d);
  }
  if (embedded) std::erase(order, DisplayDriver::Wayland);
  // Happens only when `drivers` named Wayland alone, as the order built above has X11 in it.
  if (order.empty()) {
    plan.error = "--display-driver wayland cannot be used with -root or --window-id (an X window)";
    plan.error_code = 2;
    return plan;
  }
  std::string unset;
  // A connection handed over was made for this process: it comes first.
  if (!env.wayland_socket.empty() && std::find(order.begin(), order.end(), DisplayDriver::Wayland) != order.end())
    plan.tries.push_back(DisplayTry{DisplayDriver::Wayland, "WAYLAND_SOCKET=" + env.wayland_socket});
  for (DisplayDriver d : order) {
    // With WAYLAND_SOCKET and WAYLAND_DISPLAY both set, Wayland is tried twice: first the socket,
    // then the named display at its place in the order.
    const std::string& name = d == DisplayDriver::X11 ? env.x11 : env.wayland;
    if (!name.empty()) {
      plan.tries.push_back(DisplayTry{d, name});
    } else if (!(d == DisplayDriver::Wayland && !env.wayland_socket.empty())) {
      if (!unset.empty()) unset += " and ";
      unset += variable_of(d);
    }
  }
  // Reached when the display that is set is not one allowed: X11 alone with just WAYLAND_DISPLAY
  // set gives "no display to open (DISPLAY is unset)".
  if (plan.tries.empty()) plan.error = "no display to open (" + unset + (unset.find(" and ") == std::string::npos ? " is unset)" : " are unset)");
  return plan;
}

std::string cannot_open_message(const std::vector<DisplayTry>& tries, const std::vector<std::string>& why) {
  std::string line = "cannot open display ";
  for (size_t i = 0; i < tries.size(); ++i) {
    if (i > 0) line += " nor ";
    line += tries[i].name;
    // `why` runs parallel to `tries` and may be shorter; a try without a reason is named alone.
    if (i < why.size()) line += " (" + why[i] + ")";
  }
  return line;
}

std::string unseen_headless_note(uint64_t ran_ms, uint64_t planned_ms) {
  // Whole seconds as such, else with their fraction: "60", "0.5".
  auto seconds = [](uint64_t ms) {
    std::string s = std::to_string(ms / 1000);
    if (ms % 1000) {
      // Adding 1000 keeps the leading zeros: 1050 ms leaves 50, "1050" is cut to "050" and trimmed
      // to "05", giving "1.05". The trimming stops in time because the remainder is not 0.
      std::string f = std::to_string(1000 + ms % 1000).substr(1);
      while (f.back() == '0') f.pop_back();
      s += "." + f;
    }
    return s;
  };
  // A run with no planned length (0) gets 60 seconds as the suggestion.
  const std::string again = seconds(planned_ms ? planned_ms : 60'000);
  return "no display (DISPLAY and WAYLAND_DISPLAY are unset): ran " + seconds(ran_ms) +
         " s headless, on a screen in memory that nobody sees; for pictures add --headless --for " + again +
         " --record FILE.gif (or --screenshot FILE.png)";
}

}  // namespace zorb
