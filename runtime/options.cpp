/*
 * Turns the command line into a RunOptions by means of one table, whose rows hold an option's
 * spellings, the kind and range of its value, its help text and the function that stores it.
 * parse_run_options takes the arguments in turn: find_option picks the row, parse_value reads the
 * text into an OptionValue, and the row's store copies it into the RunOptions. Combinations are
 * checked after that loop, so the two options of a pair may come in either order. help_text is
 * built from the same table, and monitor_run_args in monitor_runs.cpp walks the arguments by the
 * same stop rules, which must be kept alike.
 */
#include "options.h"

#include "display_choice.h"
#include "idle_duration.h"
#include "numbers.h"
#include "printable.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zorb {

namespace {

// Sixteen digits are exactly 64 bits, so the length test is what keeps `v` from overflowing; `max`
// is compared only at the end. `out` is written on success alone. "1A" gives 1 * 16 + 10 = 26.
bool parse_hex(const std::string& s, uint64_t max, uint64_t& out) {
  if (s.empty() || s.size() > 16) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * 16 + uint64_t(d);
  }
  if (v > max) return false;
  out = v;
  return true;
}

// Seconds as digits with an optional fraction: "60", "2.5".
bool parse_seconds(const std::string& s, double& out) {
  // Without a dot, find gives npos and substr takes the whole text as the whole part.
  const size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  const std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  uint64_t w = 0;
  if (!parse_number(whole, 1'000'000, w)) return false;
  if (dot != std::string::npos) {
    // A dot needs digits after it, at most nine, so "5." is refused. The parsed `w` and `f` serve
    // only as checks on the form; the value itself is read by strtod from the full text.
    if (frac.empty() || frac.size() > 9) return false;
    uint64_t f = 0;
    if (!parse_number(frac, 999'999'999, f)) return false;
  }
  out = std::strtod(s.c_str(), nullptr);
  return true;
}

// Reads `text` as `row`'s kind of value.
bool parse_value(const OptionRow& row, const std::string& text, OptionValue& v) {
  // `v` may be partly filled when this returns false, for example with a number below row.low, so
  // a caller must not use it then. Text takes whatever it is given; an empty value was refused
  // before in parse_run_options. A Custom row must have its parse set, as nothing here tests for
  // it.
  switch (row.kind) {
    case OptionKind::Flag:
      return true;
    case OptionKind::Number:
      return parse_number(text, row.high, v.number) && v.number >= row.low;
    case OptionKind::Seconds:
      // Zero passes parse_seconds and is refused here, so the range is open at the bottom and
      // closed at row.high.
      return parse_seconds(text, v.seconds) && v.seconds > 0 && v.seconds <= double(row.high);
    case OptionKind::Size: {
      // The first x splits the text: "640X480" gives 640 and 480. Both sides must lie in the same
      // range, row.low to row.high, which also keeps the conversion to int below from losing
      // anything with the table's 8192.
      const size_t x = text.find_first_of("xX");
      uint64_t w = 0, h = 0;
      if (x == std::string::npos || !parse_number(text.substr(0, x), row.high, w) ||
          !parse_number(text.substr(x + 1), row.high, h) || w < row.low || h < row.low)
        return false;
      v.width = int(w);
      v.height = int(h);
      return true;
    }
    case OptionKind::WindowId: {
      unsigned long id = 0;
      if (!parse_window_id(text, id)) return false;
      v.number = id;
      return true;
    }
    case OptionKind::Text:
      v.text = text;
      return true;
    case OptionKind::Custom:
      return row.parse(text, v);
  }
  return false;
}

// parse_run_options compares a row's section with kSettings and kOwnCats by pointer, not by text.
// Rows must therefore name these constants: the same words written out again in a row could be a
// different pointer, and the option would escape the checks made for its section.
constexpr const char* kDisplay = "Display";
constexpr const char* kSettings = "The saver's settings for this run (vozorb.ini is left as it is)";
constexpr const char* kFiles = "Files";
constexpr const char* kLength = "The length of a run and what it leaves";
constexpr const char* kIdle = "Starting the saver when the desktop is idle";
constexpr const char* kOther = "Other";
constexpr const char* kOwnCats = "Your own cats (each is done instead of a run)";

using K = OptionKind;

// Compares without regard to case, so "Span" is "span"; a longer or shorter word never matches.
// The casts are needed because tolower is undefined for a negative char, which a byte above 127
// can be.
bool same_word(const std::string& a, const char* b) {
  if (a.size() != std::char_traits<char>::length(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// still, floating, expanding, or their numbers 1, 2, 3.
bool parse_display_option(const std::string& text, OptionValue& v) {
  // The value is the place in this list plus one, so "Floating" and "2" both give 2. Reordering
  // the words would change what the numbers mean.
  static const char* const words[] = {"still", "floating", "expanding"};
  for (uint64_t k = 0; k < 3; ++k)
    if (same_word(text, words[k]) || text == std::to_string(k + 1)) {
      v.number = k + 1;
      return true;
    }
  return false;
}

bool parse_motion(const std::string& text, OptionValue& v) {
  // The place in this list is cast straight to RunOptions::Motion by the row's store, so the words
  // have to stay in the order of that enumeration's values.
  static const char* const words[] = {"desktop", "full", "reduced"};
  for (uint64_t k = 0; k < 3; ++k)
    if (same_word(text, words[k])) {
      v.number = k;
      return true;
    }
  return false;
}

// One or two pictures, by pet name or catalogue index, separated by a comma;
// each at most once.
bool parse_cats(const std::string& text, OptionValue& v) {
  // The built-in pictures are looked up first and the user's own only when none of them matched,
  // so a built-in name or number cannot be taken over. If there is no folder for the user's
  // pictures, the list of them is simply empty and the reason in `why` is dropped.
  const std::vector<const char*>& names = cat_names();
  std::string why;
  const std::optional<std::string> dir = cats_dir(why);
  const std::vector<StoredCat> user_cats = dir ? read_cat_list(*dir) : std::vector<StoredCat>{};
  v.list.clear();
  size_t i = 0;
  for (;;) {
    // An item runs to the next comma or to the end. "sushi, fluffy" gives the items "sushi" and
    // "fluffy" once the spaces are trimmed. A comma at the end yields one more, empty item, which
    // matches no built-in picture.
    size_t j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    std::string item = text.substr(i, j - i);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    int found = -1;
    // The place in cat_names is the picture's number, so "Fluffy" and "1" both give 1.
    for (size_t k = 0; k < names.size(); ++k)
      if (same_word(item, names[k]) || item == std::to_string(k)) found = int(k);
    // The user's own pictures, by slot or by the name they show.
    for (const StoredCat& c : user_cats)
      if (found < 0 && (same_word(item, c.shown_name().c_str()) || item == std::to_string(c.slot)))
        found = c.slot;
    // A slot of the user's own pictures that holds none is told so.
    if (found < 0 && !item.empty() && item.size() <= 2 &&
        std::all_of(item.begin(), item.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
        std::stoi(item) >= kFirstUserSlot && std::stoi(item) <= kLastUserSlot) {
      // Reached only by one or two digits, which is why stoi can neither throw nor overflow here.
      // `why` replaces the row's general "expected" text in the message that parse_run_options
      // makes.
      v.why = "slot " + std::to_string(std::stoi(item)) +
              " holds no picture (zorb --list-cats shows yours; zorb --add-cat PHOTO adds one)";
      return false;
    }
    // Duplicates are found by number, not by spelling: "sushi,0" names picture 0 twice and is
    // refused.
    if (found < 0 || std::find(v.list.begin(), v.list.end(), found) != v.list.end()) return false;
    v.list.push_back(found);
    if (j == text.size()) break;
    i = j + 1;
  }
  // The count is tested only here, so a list of three different known pictures is read to its end
  // and then refused.
  return v.list.size() <= 2;
}

// A file name with the given ending (in any case) and something before it.
template <const char* Ending>
bool parse_file_with(const std::string& text, OptionValue& v) {
  // The text must be longer than the ending and must not have a slash right before it, so ".png"
  // and "out/.png" are refused while "out/Shot.PNG" passes. Only the text is lowered for the
  // comparison, so an ending has to be written in lower case.
  const size_t n = std::char_traits<char>::length(Ending);
  if (text.size() <= n || text[text.size() - n - 1] == '/') return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != Ending[i])
      return false;
  v.text = text;
  return true;
}
// Named arrays, because a string literal cannot be a template argument for parse_file_with.
constexpr char kPng[] = ".png";
constexpr char kGif[] = ".gif";

// Each row: the spellings, the value (name, kind, range, what a bad one is
// told), the hosts that take it, where --help lists it and what it says,
// and where the value goes.
// clang-format off
const std::vector<OptionRow> kOptions = {
  {.names = {"--headless"}, .kind = K::Flag, .hosts = kHeadlessHost, .section = kDisplay,
   .help = "run without a display (the default when DISPLAY and WAYLAND_DISPLAY are both unset)",
   .store = [](RunOptions& o, const OptionValue&) { o.headless = true; }},
  {.names = {"--window"}, .kind = K::Flag, .hosts = kDisplayHost, .section = kDisplay,
   .help = "show the screen in a window instead of full screen",
   .store = [](RunOptions& o, const OptionValue&) { o.window = true; }},
  {.names = {"--desktop"}, .kind = K::Flag, .hosts = kDisplayHost, .section = kDisplay,
   .help = "show the setup on a screen of its own in one window instead of each of its windows "
           "on the desktop (for screenshots)",
   .store = [](RunOptions& o, const OptionValue&) { o.desktop = true; }},
  {.names = {"--scale"}, .value_name = "N", .kind = K::Number, .low = 1, .high = 16,
   .expected = "a whole number from 1 to 16", .hosts = kDisplayHost | kEmbeddedHost,
   .section = kDisplay,
   .help = "show each pixel as N x N (1 to 16): a window N times larger, or a full screen of "
           "larger pixels",
   .store = [](RunOptions& o, const OptionValue& v) { o.scale = int(v.number); }},
  {.names = {"--screen"}, .value_name = "WxH", .kind = K::Size, .low = 1, .high = 8192,
   .expected = "WIDTHxHEIGHT, each from 1 to 8192", .hosts = kEveryHost, .section = kDisplay,
   .help = "the screen's size in pixels (headless default 1024x768)",
   .store = [](RunOptions& o, const OptionValue& v) { o.screen_w = v.width; o.screen_h = v.height; }},
  {.names = {"-root", "--root"}, .kind = K::Flag, .hosts = kEmbeddedHost, .section = kDisplay,
   .help = "run as an XScreenSaver hack on the window named by XSCREENSAVER_WINDOW (or the "
           "root window)",
   .store = [](RunOptions& o, const OptionValue&) { o.root = true; }},
  {.names = {"-window-id", "--window-id"}, .value_name = "ID", .kind = K::WindowId,
   .expected = "a window id (hex 0x... or decimal)", .hosts = kEmbeddedHost, .section = kDisplay,
   .help = "run as an XScreenSaver hack on window ID (hex 0x... or decimal); with -root or "
           "-window-id the program's command line is /s",
   .store = [](RunOptions& o, const OptionValue& v) { o.window_id = static_cast<unsigned long>(v.number); }},
  {.names = {"--display-driver"}, .value_name = "LIST", .kind = K::Custom,
   .expected = "x11, wayland, x11,wayland or wayland,x11", .hosts = kDisplayHost | kEmbeddedHost,
   .section = kDisplay,
   .help = "the displays to try, in order: x11, wayland, x11,wayland (the default) or "
           "wayland,x11; without it both, the ones SDL_VIDEODRIVER names first",
   .store = [](RunOptions& o, const OptionValue& v) { o.display_drivers = v.drivers; },
   .parse = [](const std::string& text, OptionValue& v) {
     return parse_display_drivers(text, v.drivers);
   }},
  {.names = {"--monitors"}, .value_name = "each|span", .kind = K::Custom,
   .expected = "each or span", .hosts = kDisplayHost, .section = kDisplay,
   .help = "the saver full screen on more than one monitor: each monitor a saver of its own, "
           "with its own pictures and places (each, the default), or one screen over the box "
           "of them all (span); any input ends them all",
   .store = [](RunOptions& o, const OptionValue& v) { o.monitors_span = v.number == 1; },
   .parse = [](const std::string& text, OptionValue& v) {
     // Any word but "span" sets 0 first; the next line then accepts that 0 only if the word really
     // was "each".
     v.number = same_word(text, "span") ? 1 : 0;
     return v.number == 1 || same_word(text, "each");
   }},
  {.names = {"--monitor"}, .value_name = "N", .kind = K::Number, .high = 63,
   .expected = "a monitor's number from 0 to 63", .hosts = kDisplayHost, .section = kDisplay,
   .help = "the saver full screen on monitor N only (0 is the first, in the display's order: "
           "Xinerama's heads, Wayland's outputs); the saver's first run starts one such run "
           "for each other monitor",
   .store = [](RunOptions& o, const OptionValue& v) { o.monitor = int(v.number); }},
  {.names = {"--motion"}, .value_name = "desktop|full|reduced", .kind = K::Custom,
   .expected = "desktop, full or reduced", .hosts = kEveryHost, .section = kDisplay,
   .help = "the desktop's wish for reduced motion (the settings portal, GNOME's or KDE's "
           "animation settings): desktop (the default) follows it, showing the pictures Still, "
           "every 20 seconds or more, instead of Floating or Expanding; full shows the chosen "
           "option anyway; reduced as if the desktop asked. Headless runs follow only reduced",
   .store = [](RunOptions& o, const OptionValue& v) {
     // This relies on parse_motion giving 0, 1 or 2; the cast itself checks nothing.
     o.motion = RunOptions::Motion(int(v.number));
   },
   .parse = parse_motion},

  {.names = {"--option"}, .value_name = "still|floating|expanding", .kind = K::Custom,
   .expected = "still, floating or expanding (or 1, 2, 3)", .hosts = kEveryHost,
   .section = kSettings, .help = "the display option (or its number: 1, 2, 3)",
   .store = [](RunOptions& o, const OptionValue& v) { o.settings.option = int(v.number); },
   .parse = parse_display_option},
  {.names = {"--interval"}, .value_name = "SECONDS", .kind = K::Number, .low = 1, .high = 50,
   .expected = "a whole number of seconds from 1 to 50", .hosts = kEveryHost,
   .section = kSettings, .help = "the still option's interval, 1 to 50 seconds",
   .store = [](RunOptions& o, const OptionValue& v) { o.settings.interval = int(v.number); }},
  {.names = {"--rate"}, .value_name = "N", .kind = K::Number, .low = 1, .high = 50,
   .expected = "a whole number from 1 to 50", .hosts = kEveryHost, .section = kSettings,
   .help = "the expanding option's rate, 1 (slow) to 50 (fast)",
   .store = [](RunOptions& o, const OptionValue& v) { o.settings.rate = int(v.number); }},
  {.names = {"--cats"}, .value_name = "LIST", .kind = K::Custom,
   .expected = "one or two of sushi (0), fluffy (1) and your own pictures (zorb --list-cats), "
               "by name or slot number, separated by a comma",
   .hosts = kEveryHost, .section = kSettings,
   .help = "the pictures to show, one or two, by name or number: sushi (0), fluffy (1), both "
           "(sushi,fluffy), or your own by the slot or name --list-cats shows (tom,0)",
   .store = [](RunOptions& o, const OptionValue& v) { o.settings.cats = v.list; },
   .parse = parse_cats},

  {.names = {"--add-cat"}, .value_name = "PHOTO", .kind = K::Text, .hosts = kEveryHost,
   .section = kOwnCats,
   .help = "make a picture of your own from a photograph (JPEG, PNG, WebP, HEIC, AVIF, TIFF, "
           "GIF) and store it in $XDG_DATA_HOME/zorb/cats (~/.local/share/zorb/cats): upright, "
           "scaled to fit 316x269, 256 colours; the first goes to slot 24 (My Cat), the next to "
           "the free slots 2 to 25",
   .store = [](RunOptions& o, const OptionValue& v) {
     // The kind is overwritten by whichever command on the user's cats comes last. That does no
     // harm because check_cat_command refuses more than one of them after the loop. The name and
     // slot go to fields of their own, so --name and --slot may stand before or after --add-cat.
     o.cat_command.kind = CatCommand::Kind::Add;
     o.cat_command.photo = v.text;
   }},
  {.names = {"--name"}, .value_name = "NAME", .kind = K::Text, .hosts = kEveryHost,
   .section = kOwnCats,
   .help = "with --add-cat: the pet's name (at most 19 characters of the Windows character "
           "set); without it the photograph's file name, where that makes a name no other "
           "picture shows, else the slot's name in the catalogue",
   .store = [](RunOptions& o, const OptionValue& v) { o.cat_command.name = v.text; }},
  {.names = {"--slot"}, .value_name = "N", .kind = K::Number, .low = 2, .high = 25,
   .expected = "a slot from 2 to 25", .hosts = kEveryHost, .section = kOwnCats,
   .help = "with --add-cat: the catalogue slot (2 to 25) the picture takes, replacing the one "
           "there",
   .store = [](RunOptions& o, const OptionValue& v) { o.cat_command.slot = int(v.number); }},
  {.names = {"--list-cats"}, .kind = K::Flag, .hosts = kEveryHost, .section = kOwnCats,
   .help = "list your own pictures: slot, name, size and the photograph each came from",
   .store = [](RunOptions& o, const OptionValue&) { o.cat_command.kind = CatCommand::Kind::List; }},
  {.names = {"--remove-cat"}, .value_name = "N|NAME", .kind = K::Text, .hosts = kEveryHost,
   .section = kOwnCats, .help = "remove your own picture of slot N or of that name",
   .store = [](RunOptions& o, const OptionValue& v) {
     // The value stays text at this point, since it may be a slot's number or a name.
     o.cat_command.kind = CatCommand::Kind::Remove;
     o.cat_command.which = v.text;
   }},

  {.names = {"--windir"}, .value_name = "DIR", .kind = K::Text, .hosts = kEveryHost,
   .section = kFiles,
   .help = "the directory that stands for the Windows directory, where vozorb.ini is kept "
           "(default $XDG_CONFIG_HOME/zorb, else ~/.config/zorb; created when needed)",
   .store = [](RunOptions& o, const OptionValue& v) { o.windir = v.text; }},
  {.names = {"--trace"}, .value_name = "FILE", .kind = K::Text, .hosts = kEveryHost,
   .writes_output = true, .section = kFiles, .help = "write every traced call, one JSON object a line",
   .store = [](RunOptions& o, const OptionValue& v) { o.trace_file = v.text; }},

  {.names = {"--for"}, .value_name = "SECONDS", .kind = K::Seconds, .high = 1'000'000,
   .expected = "seconds, more than 0 and at most 1000000", .hosts = kEveryHost,
   .section = kLength,
   .help = "end the run after this long by closing the program's windows (virtual time when "
           "headless, default 60; on a display, in real time; without it the run lasts until "
           "the program ends)",
   .store = [](RunOptions& o, const OptionValue& v) { o.for_seconds = v.seconds; }},
  {.names = {"--screenshot"}, .value_name = "FILE.png", .kind = K::Custom,
   .expected = "a file name ending in .png", .hosts = kEveryHost, .writes_output = true,
   .section = kLength,
   .help = "save the screen as it is when the time is up, before the windows are closed",
   .store = [](RunOptions& o, const OptionValue& v) { o.screenshot_file = v.text; },
   .parse = parse_file_with<kPng>},
  {.names = {"--clock"}, .value_name = "SECONDS", .kind = K::Number, .high = 253402300799ull,
   .expected = "seconds since 1970 (a whole number)", .hosts = kHeadlessHost, .section = kLength,
   .help = "the calendar time at start, in seconds since 1970 (default now)",
   .store = [](RunOptions& o, const OptionValue& v) { o.clock_seconds = int64_t(v.number); }},
  {.names = {"--input"}, .value_name = "FILE", .kind = K::Text, .hosts = kHeadlessHost,
   .section = kLength, .help = "scripted input, one event a line (see below); a file, a pipe or a FIFO, at "
           "most 1 MiB, lines at most 4096 bytes",
   .store = [](RunOptions& o, const OptionValue& v) { o.input_file = v.text; }},
  {.names = {"--record"}, .value_name = "FILE.gif", .kind = K::Custom,
   .expected = "a file name ending in .gif", .hosts = kHeadlessHost, .writes_output = true,
   .section = kLength,
   .help = "save every presented frame as an animated GIF",
   .store = [](RunOptions& o, const OptionValue& v) { o.record_file = v.text; },
   .parse = parse_file_with<kGif>},

  {.names = {"--idle"}, .value_name = "SECONDS", .kind = K::Custom,
   .expected = "a time from 1 s to 24 h: seconds (300, 300s), minutes (5m) or hours (1h)",
   .hosts = kDisplayHost, .section = kIdle,
   .help = "watch the desktop and start the saver (zorb /s, with the display and settings "
           "options given here) each time it has had no input for this long (300, 300s, 5m, "
           "1h; at most 24 h), until ended; "
           "one watcher per display. It watches through GNOME's org.gnome.Mutter.IdleMonitor, "
           "Wayland's ext-idle-notify-v1 or org_kde_kwin_idle, or X11's XSync IDLETIME "
           "counter, the first the desktop offers, and respects inhibitors (video players)",
   .store = [](RunOptions& o, const OptionValue& v) { o.idle_seconds = v.number; },
   .parse = [](const std::string& text, OptionValue& v) {
     return parse_idle_duration(text, v.number);
   }},
  {.names = {"--idle-inhibit"}, .value_name = "video|all", .kind = K::Custom,
   .expected = "video or all", .hosts = kDisplayHost, .section = kIdle,
   .help = "with --idle: which inhibitors keep the saver away: all but those whose reason "
           "speaks only of audio (video, the default: music in a browser's tab does not), or "
           "every one (all)",
   .store = [](RunOptions& o, const OptionValue& v) { o.idle_inhibit_all = v.number == 1; },
   .parse = [](const std::string& text, OptionValue& v) {
     // Works as for --monitors: 0 is set for every word but "all", and the next line lets it
     // through only for "video".
     v.number = same_word(text, "all") ? 1 : 0;
     return v.number == 1 || same_word(text, "video");
   }},
  {.names = {"--idle-status"}, .kind = K::Flag, .hosts = kDisplayHost, .section = kIdle,
   .help = "ask the idle watcher running for this display what it watches through, the "
           "desktop's idle time now, its idle time and the inhibitors it knows, and print them",
   .store = [](RunOptions& o, const OptionValue&) { o.idle_status = true; }},

  {.names = {"--xscreensaver-add"}, .kind = K::Flag, .hosts = kEveryHost, .section = kOther,
   .help = "add Zorb to XScreenSaver's list of screen savers in ~/.xscreensaver (written "
           "aside, every other line kept; nothing is done when Zorb is there already), instead "
           "of a run",
   .store = [](RunOptions& o, const OptionValue&) { o.xscreensaver_add = true; }},
  {.names = {"-h", "--help"}, .kind = K::Flag, .hosts = kEveryHost, .section = kOther,
   .help = "show this text",
   .store = [](RunOptions& o, const OptionValue&) { o.help = true; }},
  {.names = {"--version"}, .kind = K::Flag, .hosts = kEveryHost, .section = kOther,
   .help = "show zorb's name and version, and the program's module name and description",
   .store = [](RunOptions& o, const OptionValue&) { o.version = true; }},
};
// clang-format on

// What --help says under a heading before its options.
const std::pair<const char*, const char*> kSectionNotes[] = {
    {kSettings,
     "Any of these runs the saver with the settings that vozorb.ini holds (or the defaults) "
     "and these in their place, for this run only; not with the setup window."},
};

// A command on the user's own cats is done alone: one of them, --name and
// --slot only with --add-cat. `given` holds the names of that section used.
bool check_cat_command(const std::vector<std::string>& given, const RunOptions& o,
                       std::string& error) {
  // Counts uses, not different commands, so --list-cats given twice is refused as well. The caller
  // must run this after the options are stored, because the second check reads the final
  // cat_command.kind.
  int commands = 0;
  const char* extra = nullptr;
  for (const std::string& n : given) {
    if (n == "--name" || n == "--slot")
      extra = n == "--name" ? "--name" : "--slot";
    else
      ++commands;
  }
  if (commands > 1) {
    error = "--add-cat, --list-cats and --remove-cat are done one at a time";
    return false;
  }
  // This also catches --name or --slot given with no command at all, as the kind is then not Add.
  if (extra && o.cat_command.kind != CatCommand::Kind::Add) {
    error = std::string(extra) + " goes with --add-cat";
    return false;
  }
  return true;
}

// `arg` is `name`, or `name=` and a value.
bool spelled(const std::string& arg, const char* name) {
  // The character after the name must be the end or '=', which keeps names that begin alike apart:
  // "--monitors" is not "--monitor", since an 's' follows. An `arg` shorter than `name` fails the
  // compare, so arg[n] is read only when it exists.
  const size_t n = std::char_traits<char>::length(name);
  return arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=');
}

}  // namespace

// `name` is set only on a match and then points at the spelling inside the table, without any
// "=value". Callers use its length to find where the value begins. As spelled compares whole
// names, the order of the rows decides nothing here.
const OptionRow* find_option(const std::string& arg, const char*& name) {
  for (const OptionRow& row : kOptions)
    for (const char* n : row.names)
      if (spelled(arg, n)) {
        // For a row with two spellings this is the one the user typed, so messages and the command
        // lines of other monitors' runs repeat it.
        name = n;
        return &row;
      }
  return nullptr;
}

namespace {

// Appends `text` wrapped to lines of at most `width` columns, every line
// but the first indented by `indent` (the first continues at `column`).
void wrap(std::string& out, const std::string& text, size_t column, size_t indent, size_t width) {
  // `first` means that no word stands on the current line yet, and so no space goes before the
  // next.
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    const std::string word = text.substr(i, j - i);
    // The 1 is the space before the word. With width 79 and column 70, a word of 8 ends at 79 and
    // stays, while one of 9 would reach 80 and goes to the next line. A word wider than the whole
    // line is not split; it gets a line to itself and runs over.
    if (!first && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      first = true;
    }
    if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
    i = j + 1;
  }
  out += '\n';
}

}  // namespace

const std::vector<OptionRow>& option_table() { return kOptions; }

const std::vector<ExitCodeInfo>& exit_codes() {
  // Built on the first call and kept. help_text prints each entry through ExitCodeInfo::meaning,
  // so the texts here are pieces of a sentence: no capital at the start of a cause and no full
  // stop at its end.
  static const std::vector<ExitCodeInfo> codes = {
      {kExitRan, "the program ran and ended normally (or --help, --version)", {}},
      {kExitCannotRun,
       "it could not run or finish",
       {"a named display cannot be opened",
        "the window that -root or -window-id names cannot be drawn into",
        "the display went away while it ran",
        "the program did not end when its time was up",
        "a headless run waits for input that never comes",
        "the screenshot, the recording or the trace could not be written",
        "an output is another user's link or file in a shared directory",
        "--idle finds nothing to watch the desktop's idle time through",
        "--xscreensaver-add cannot read or write ~/.xscreensaver",
        "--idle-status finds no idle watcher running",
        "the setup window has no Windows directory at all"}},
      {kExitUsage,
       "a bad command line, reported in one line before anything runs",
       {"a bad option or value",
        "an input script that cannot be read or has a bad line",
        "a --windir that is not a directory and cannot be made",
        "an output file that cannot be written",
        "a screenshot whose name does not end in .png",
        "a recording whose name does not end in .gif"},
       "Also a photograph, name or slot that --add-cat or --remove-cat refuses, or a folder "
       "for your cats that cannot be made, with nothing changed"},
  };
  return codes;
}

// The causes, some of which have commas and "or"s of their own, are
// separated by semicolons.
std::string ExitCodeInfo::meaning() const {
  // Two causes read "summary: a; or b", three "summary: a; b; or c", and a single one just
  // "summary: a", because the first place is tested before the last. With no causes the summary
  // stands alone.
  std::string s = summary;
  for (size_t i = 0; i < causes.size(); ++i)
    s += std::string(i == 0 ? ": " : i + 1 == causes.size() ? "; or " : "; ") + causes[i];
  if (also) s += std::string(". ") + also;
  return s;
}

const std::vector<const char*>& cat_names() {
  // The place in this list is the number that --cats accepts and stores for a built-in picture, so
  // the order must not change.
  static const std::vector<const char*> names = {"Sushi", "Fluffy"};
  return names;
}

bool is_setup_command(const std::string& cmd) {
  // Only the first two characters count, so "/c:123" opens the setup window too. An empty command
  // line is a setup command as well, and the checks at the end of parse_run_options depend on
  // that.
  return cmd.empty() || (cmd.size() >= 2 && (cmd[0] == '/' || cmd[0] == '-') && cmd[1] == 'c');
}

std::string help_text() {
  // Option labels take the first 22 columns and the help text begins after them.
  constexpr size_t kIndent = 22, kWidth = 79;
  std::string s =
      "Usage: zorb [OPTIONS] [--] [PROGRAM COMMAND LINE]\n\n"
      "Runs the Zorb screen saver. What follows the options, joined with single\n"
      "spaces, is the program's own command line: empty, or beginning with /c or -c,\n"
      "opens the setup window; anything else (such as /s) starts the saver.\n";
  const char* section = nullptr;
  for (const OptionRow& row : kOptions) {
    // A heading is printed whenever the section differs from the row before, so the rows of one
    // section must stand together in the table; a stray row would print its heading a second time.
    if (!section || std::string(section) != row.section) {
      section = row.section;
      s += std::string("\n") + section + ":\n";
      // Here headings are compared by their text, unlike in parse_run_options. The note starts
      // after two spaces already written, hence column 2.
      for (const auto& [heading, note] : kSectionNotes)
        if (std::string(heading) == section) {
          s += "  ";
          wrap(s, note, 2, 2, kWidth);
        }
    }
    std::string label = "  ";
    for (size_t k = 0; k < row.names.size(); ++k) {
      if (k) label += ", ";
      label += row.names[k];
      if (row.value_name) label += std::string(" ") + row.value_name;
    }
    std::string help = row.help;
    // The host sets are compared for equality, so an option that other hosts take as well gets no
    // such note. --headless has the same host set but is a flag, and is left out by the second
    // test.
    if (row.hosts == kHeadlessHost && row.kind != OptionKind::Flag)
      help += "; headless only (chooses the headless host)";
    s += label;
    // At least two spaces must separate the label from its help. "  --rate N" has 10 characters
    // and is padded by 12; "  --display-driver LIST" has 23, so its help starts on the next line
    // at the same column.
    if (label.size() + 2 <= kIndent) {
      s += std::string(kIndent - label.size(), ' ');
      wrap(s, help, kIndent, kIndent, kWidth);
    } else {
      s += "\n" + std::string(kIndent, ' ');
      wrap(s, help, kIndent, kIndent, kWidth);
    }
  }
  // This text is printed exactly as it stands and does not pass through wrap, so its line breaks
  // have to be kept within the width by hand.
  s += R"(
Input script: one event a line, MS the virtual time in milliseconds since the
start (never going backwards), X Y in screen pixels; blank lines and lines
starting with # are ignored.
  MS keydown NAME     MS keyup NAME
  MS move X Y
  MS down BUTTON X Y  MS up BUTTON X Y      (BUTTON: left, right or middle)
Key names: A-Z, 0-9, Escape, Return (Enter), Space, Tab, Backspace, F1-F12,
Alt, Shift, Control (Ctrl), Left, Right, Up, Down, Home, End, PageUp,
PageDown, Insert, Delete. The headless cursor starts at the screen's centre.

The trace, the screenshot and the recording replace their files only once
they are written whole, at the end of the run; a run that is refused or
fails leaves every file it was given as it was.

Exit codes:
)";
  for (const ExitCodeInfo& e : exit_codes()) {
    // Two spaces, one digit and two spaces make the 5 columns that the next line gives to wrap; a
    // code of two digits would shift the first line.
    s += "  " + std::to_string(int(e.code)) + "  ";
    wrap(s, e.meaning(), 5, 5, kWidth);
  }
  return s;
}

bool parse_window_id(const std::string& s, unsigned long& out) {
  // "0x1A" is read as hex and gives 26, while a text without the prefix is read as decimal. Ids
  // end at 32 bits, and 0 is refused because it names no window. `out` keeps its old value on
  // failure.
  uint64_t v = 0;
  bool ok = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
                ? parse_hex(s.substr(2), 0xFFFFFFFFu, v)
                : parse_number(s, 0xFFFFFFFFu, v);
  if (!ok || v == 0) return false;
  out = static_cast<unsigned long>(v);
  return true;
}

bool parse_run_options(const std::vector<std::string>& args, RunOptions& out, std::string& error) {
  // The environment is read only here and handed on as a value, so the other overload gives the
  // same result for the same arguments. An unset variable becomes an empty optional, which differs
  // from one that is set to nothing.
  const char* env = std::getenv("XSCREENSAVER_WINDOW");
  return parse_run_options(args, env ? std::optional<std::string>(env) : std::nullopt, out, error);
}

bool parse_run_options(const std::vector<std::string>& args,
                       const std::optional<std::string>& xscreensaver_window, RunOptions& out,
                       std::string& error) {
  // Everything is gathered in a local copy. On a failure at any point `out` is left as it was and
  // only `error` is written.
  RunOptions o;
  std::string setting;  // the first of the saver's settings given
  std::vector<std::string> own_cats;  // the options on the user's own cats given
  bool dashes = false;  // "--" ended the options
  size_t i = 0;
  // When the loop ends without an error, `i` is the place of the first word of the program's
  // command line, or args.size() if there is none. The code after it depends on this.
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      dashes = true;
      break;
    }
    if (a.empty() || a[0] != '-') break;  // the program's command line begins
    // The screen-saver switches of the desktop settings, written with a
    // dash ("-c", "-s", "-p", "-a", optionally ":" and a value).
    if (a.size() >= 2 && std::string("cCsSpPaA").find(a[1]) != std::string::npos &&
        (a.size() == 2 || a[2] == ':'))
      break;

    const char* name = nullptr;
    const OptionRow* row = find_option(a, name);
    if (!row) {
      error = "unknown option '" + printable(a) + "' (see zorb --help)";
      return false;
    }
    OptionValue v;
    std::string text;
    if (row->kind == OptionKind::Flag) {
      // find_option also accepts "--window=1" for a flag, so anything longer than the bare name is
      // turned away here.
      if (a != name) {
        error = "option '" + std::string(name) + "' takes no value";
        return false;
      }
    } else {
      // The value follows after '=' or as the next argument.
      const size_t n = std::char_traits<char>::length(name);
      if (a.size() > n) {
        // What follows the name can only be '=', as spelled made sure, so the value starts one
        // character later and may itself contain '='.
        text = a.substr(n + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like: "--trace --window" writes the trace
        // to a file named "--window". Raising `i` keeps the loop from reading it again as an
        // option.
        text = args[++i];
      } else {
        error = "option '" + std::string(name) + "' needs a value";
        return false;
      }
      if (text.empty()) {
        error = "option '" + std::string(name) + "' needs a value";
        return false;
      }
      if (!parse_value(*row, text, v)) {
        // A reason that the option's own parse left in `why` is more exact than the row's general
        // text and goes first. The user's text passes through printable before it is put into the
        // message.
        error = "bad value '" + printable(text) + "' for " + name + ": " +
                (v.why.empty() ? "expected " + std::string(row->expected) : v.why);
        return false;
      }
    }
    // An option given twice is stored twice, so the later value wins: "--scale 2 --scale 3" leaves
    // 3. `given` keeps both, in order.
    row->store(o, v);
    o.given.emplace_back(row, text);
    // The first headless-only option is remembered by name for the messages below. --headless
    // itself counts, since its row has that host set too.
    if (row->hosts == kHeadlessHost && o.headless_only.empty()) o.headless_only = name;
    if (row->section == kSettings && setting.empty()) setting = name;
    if (row->section == kOwnCats) own_cats.push_back(name);
  }

  if (!check_cat_command(own_cats, o, error)) return false;
  // `given` holds this option itself, so more than one entry means another option, or the same one
  // again. `i` short of the end means that a command line follows.
  if (o.xscreensaver_add && (o.given.size() > 1 || i < args.size())) {
    error = "--xscreensaver-add is done alone, with no other option or command line";
    return false;
  }

  // XScreenSaver hands over the window through the environment with -root.
  if (o.root && !o.window_id && xscreensaver_window) {
    // An id given with --window-id wins, and the variable is then not even parsed. Without -root
    // the variable is ignored, so a bad value in it cannot stop an ordinary run.
    unsigned long id = 0;
    if (!parse_window_id(*xscreensaver_window, id)) {
      error = "bad value '" + printable(*xscreensaver_window) +
              "' for XSCREENSAVER_WINDOW: expected a window id (hex 0x... or decimal)";
      return false;
    }
    o.window_id = id;
  }

  const bool xss = o.root || o.window_id.has_value();
  // The one option that the messages below blame for asking for a display, or null if none did.
  // With `xss` true it is never null, and the --idle check relies on that when it makes a string
  // of it.
  const char* display = xss        ? (o.window_id ? "--window-id" : "-root")
                        : o.window  ? "--window"
                        : o.desktop ? "--desktop"
                                    : nullptr;
  // This comes before the test of headless_only further down, which --headless also sets; the user
  // is thus told plainly that the two options clash.
  if (o.headless && display) {
    error = std::string("--headless cannot be used with ") + display;
    return false;
  }
  if ((o.window || o.desktop) && xss) {
    error = std::string(o.window ? "--window" : "--desktop") + " cannot be used with " +
            (o.window_id ? "--window-id" : "-root");
    return false;
  }
  if (o.idle_status && o.idle_seconds) {
    error = "--idle-status cannot be used with --idle";
    return false;
  }
  if (o.idle_inhibit_all && !o.idle_seconds) {
    error = "--idle-inhibit is for the idle watcher: give --idle with it";
    return false;
  }
  // --idle goes with --window or --desktop, but not with a run that has no display or draws into
  // XScreenSaver's window. The message names the first conflict in that order, --headless, then
  // the hack's option, then the headless-only one.
  if (o.idle_seconds && (o.headless || xss || !o.headless_only.empty())) {
    error = "--idle cannot be used with " +
            (o.headless ? std::string("--headless") : xss ? std::string(display) : o.headless_only);
    return false;
  }
  // "--monitors each" may stand beside --monitor, since it leaves monitors_span false.
  if (o.monitor && o.monitors_span) {
    error = "--monitor cannot be used with --monitors span";
    return false;
  }
  // Catches pairs such as --window with --record, where neither --headless was given nor the two
  // hosts can both be used.
  if (display && !o.headless_only.empty()) {
    error = o.headless_only + " needs the headless host and cannot be used with " + display;
    return false;
  }

  std::string cmd;
  // The words are joined with single spaces, so "/p" and "123" become "/p 123", and the borders
  // between arguments are lost.
  for (size_t k = i; k < args.size(); ++k) {
    if (k > i) cmd += ' ';
    cmd += args[k];
  }
  // Options written after the program's command line are the program's;
  // that is seldom what was meant. After "--" it is.
  for (size_t k = i + 1; k < args.size() && !dashes; ++k) {
    // The word at `i` began the command line, so the search starts after it; args[i] in the
    // message exists because the loop is not entered otherwise. A word counts if the table knows
    // it, like -root, or if it merely starts with two dashes. One warning is enough, hence the
    // break.
    const char* n = nullptr;
    if (find_option(args[k], n) || args[k].rfind("--", 0) == 0) {
      o.warnings.push_back("'" + args[k] + "' follows the program's command line '" + args[i] +
                           "' and is " + (xss ? "ignored" : "passed to the program") +
                           "; put zorb's options before it");
      break;
    }
  }
  // Under XScreenSaver the program always runs as the saver.
  // The idle watcher starts the saver.
  o.command_line = xss || (o.idle_seconds && cmd.empty()) ? "/s" : cmd;
  // An empty command line has become "/s" by now, so only a setup command that was typed out, such
  // as /c, is refused here.
  if (o.idle_seconds && is_setup_command(o.command_line)) {
    error = "--idle starts the saver, not the setup window: give the saver's command line "
            "(such as /s) or none";
    return false;
  }
  // The setup window's Ok stores its choices in vozorb.ini, which a run
  // with settings of its own never touches: such a run is the saver's.
  if (!setting.empty() && is_setup_command(o.command_line)) {
    // The empty command line is a setup command, so "zorb --rate 5" alone is refused and "zorb
    // --rate 5 /s" runs. With --idle or under XScreenSaver the command line is already "/s", and
    // the settings are accepted without it.
    error = setting + " is for the saver, not the setup window: give the saver's command line "
            "(such as /s) after the options";
    return false;
  }
  // The only place where `out` is written. Warnings travel inside it, as they do not make the call
  // fail.
  out = std::move(o);
  return true;
}

}  // namespace zorb
