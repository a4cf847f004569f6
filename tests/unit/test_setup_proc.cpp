// The setup window's procedure on a running platform, fed its messages
// directly: control ids and styles, every scroll code, the option marks,
// the selection flags, and the children of the About and Thanks windows.
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "headless_host.h"
#include "saver_harness.h"
#include "ssmulti.h"
#include "zorb/module.h"
#include "zorb/platform.h"
#include "zorb/user.h"

using namespace zorb_test;

namespace {

class SetupProc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the host exists before the platform that is given its address, the
    // platform before the calls that run on it, and the module and brush before the classes that
    // store them.
    zorb::HeadlessConfig hc;
    host_ = std::make_unique<zorb::HeadlessHost>(hc);
    zorb::PlatformConfig pc;
    pc.host = host_.get();
    pc.trace = &trace_;
    pc.windows_dir_host = windir_;
    zorb::platform_start(pc);
    ssmulti_init_instance();
    ssmulss_init_instance();
    ssmuldl_init_instance();
    inst_ = zorb::load_module(zorb::program_module_image());
    brush_ = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    register_class("SSaverDialogClass", SSAVERDIALOGPROC);
    register_class("AboutClass", ABOUTPROC);
    register_class("ThanksClass", THANKSPROC);
  }
  void TearDown() override {
    // A test may have ended the window already, hence the IsWindow check. The brush and the
    // platform go after the window that uses them.
    if (setup_ && IsWindow(setup_)) DestroyWindow(setup_);
    DeleteObject(brush_);
    zorb::platform_stop();
  }

  void register_class(const char* name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = inst_;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = brush_;
    wc.lpszClassName = name;
    ASSERT_TRUE(RegisterClass(&wc));
  }

  // Creates the setup window over the given file (empty: none).
  void open(const std::string& file = "") {
    // The file has to be there before the window is made, as the controls are expected to show its
    // values right after creation. An empty argument writes none, and the bars then stand at 5 and
    // 47.
    if (!file.empty()) write_file(windir_ + "/vozorb.ini", file);
    setup_ = CreateWindow("SSaverDialogClass", "Zorb Screen Saver", 0x90CC0000L, 262, 174, 500,
                          420, 0, 0, inst_, nullptr);
    ASSERT_TRUE(setup_);
    // Kept in order of creation. opt, speed_bar, exp_bar and first_box pick their handles by
    // position, so a change in that order has to be followed there.
    controls_ = children_of(setup_);
    ASSERT_EQ(controls_.size(), 19u);
  }

  // The windows created since the last call, in order, as parsed records.
  std::vector<Rec> created() {
    // Parses the part of the trace added since the last call and moves seen_ to its end. A call
    // uses the records up, through children_of and newest_box as well, so a second one with no new
    // windows in between returns nothing.
    auto all = calls(parse_trace(trace_.str().substr(seen_)), "CreateWindow");
    seen_ = trace_.str().size();
    return all;
  }
  std::vector<HWND> children_of(HWND parent) {
    std::vector<HWND> out;
    for (const Rec& c : created())
      if (GetParent(HWND(c.num("hwnd"))) == parent) out.push_back(HWND(c.num("hwnd")));
    return out;
  }
  HWND newest_box() {
    // Takes the last of the setup window's children made since the previous look, or 0 if there
    // were none, so it has to follow the command that makes the box with no created() in between.
    std::vector<HWND> made = children_of(setup_);
    return made.empty() ? HWND(0) : made.back();
  }

  LRESULT command(HWND to, WORD id) { return SendMessage(to, WM_COMMAND, id, 0); }
  LRESULT scroll(HWND bar, WORD code, WORD thumb = 0) {
    // The 16-bit message layout: the scroll code in wParam, the thumb position in the low word of
    // lParam and the bar's handle in the high word.
    return SendMessage(setup_, WM_HSCROLL, code, MAKELONG(thumb, bar));
  }
  // Takes every waiting message; whether the quit message was among them.
  static bool quit_waiting() {
    MSG m;
    bool quit = false;
    // Bounded, because a message that comes back until it is handled, such as WM_PAINT, would keep
    // the loop going forever. A quit message counts if its exit code is 0.
    for (int i = 0; i < 1000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++i)
      if (m.message == WM_QUIT) quit = m.wParam == 0 || quit;
    return quit;
  }
  int checked(HWND h) { return int(SendMessage(h, BM_GETCHECK, 0, 0)); }
  std::string ini() {
    std::ifstream in(windir_ + "/vozorb.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Client rectangle of a child relative to its parent's client area.
  static std::vector<long long> rect_in(HWND child, HWND parent) {
    zorb::Rect c = zorb::window_screen_rect(child), p = zorb::client_screen_rect(parent);
    return {c.left - p.left, c.top - p.top, c.width(), c.height()};
  }

  // opt(1) is index 11, the control with id 1007.
  HWND opt(int n) { return controls_.at(size_t(10 + n)); }  // rows 12..14
  HWND speed_bar() { return controls_.at(15); }
  HWND exp_bar() { return controls_.at(17); }
  HWND first_box() { return controls_.at(18); }

  TempDir dir_;
  // Members are initialised in the order they are declared, so dir_ has to stay above this one.
  std::string windir_ = dir_.sub("windows");
  std::unique_ptr<zorb::HeadlessHost> host_;
  std::ostringstream trace_;
  size_t seen_ = 0;
  HINSTANCE inst_ = 0;
  HBRUSH brush_ = 0;
  HWND setup_ = 0;
  std::vector<HWND> controls_;
};

TEST_F(SetupProc, ControlIdsAndStyles) {
  struct Row {
    int id;
    DWORD style;  // without WS_VISIBLE, which every control has once created
  };
  const Row rows[] = {
      {1004, BS_PUSHBUTTON}, {1003, BS_PUSHBUTTON}, {1001, BS_PUSHBUTTON}, {1002, BS_PUSHBUTTON},
      {1006, BS_PUSHBUTTON}, {1005, BS_PUSHBUTTON}, {0, BS_GROUPBOX},      {0, BS_GROUPBOX},
      {0, BS_GROUPBOX},      {0, BS_GROUPBOX},      {0, BS_GROUPBOX},      {1007, BS_RADIOBUTTON},
      {1008, BS_RADIOBUTTON}, {1009, BS_RADIOBUTTON}, {0, BS_GROUPBOX},    {1012, SBS_HORZ},
      {0, BS_GROUPBOX},      {1011, SBS_HORZ},      {1010, BS_AUTOCHECKBOX},
  };
  open();
  for (size_t i = 0; i < std::size(rows); ++i) {
    HWND h = controls_[i];
    EXPECT_EQ(GetDlgCtrlID(h), rows[i].id) << "control " << i + 1;
    EXPECT_EQ(DWORD(GetWindowLong(h, GWL_STYLE)) & ~WS_VISIBLE, WS_CHILD | rows[i].style)
        << "control " << i + 1;
    EXPECT_TRUE(IsWindowVisible(h)) << "control " << i + 1;
    EXPECT_EQ(GetWindowWord(h, GWW_HINSTANCE), inst_);
  }
  int lo = 0, hi = 0;
  for (HWND bar : {speed_bar(), exp_bar()}) {
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 50);
  }
  EXPECT_EQ(GetScrollPos(speed_bar(), SB_CTL), 5);
  EXPECT_EQ(GetScrollPos(exp_bar(), SB_CTL), 47);
}

TEST_F(SetupProc, ScrollCodes) {
  struct Case {
    bool exp;  // the expand-rate bar, else the interval bar
    short start;
    WORD code;
    WORD thumb;
    short expect;
  };
  // A line moves by 1 and a page by 10, held within 1 to 50: 12 less 10 is 2, 5 less 10 stops at
  // 1, 45 plus 10 stops at 50. SB_THUMBPOSITION sets the value it brings. The track, top, bottom
  // and end codes change nothing, so a drag counts when the thumb is let go.
  const Case cases[] = {
      {false, 20, SB_LINEUP, 0, 19},        {false, 1, SB_LINEUP, 0, 1},
      {false, 20, SB_LINEDOWN, 0, 21},      {false, 50, SB_LINEDOWN, 0, 50},
      {false, 5, SB_PAGEUP, 0, 1},          {false, 11, SB_PAGEUP, 0, 1},
      {false, 12, SB_PAGEUP, 0, 2},         {false, 12, SB_PAGEDOWN, 0, 22},
      {false, 45, SB_PAGEDOWN, 0, 50},      {false, 40, SB_PAGEDOWN, 0, 50},
      {false, 5, SB_THUMBPOSITION, 37, 37}, {false, 5, SB_THUMBTRACK, 37, 5},
      {false, 5, SB_TOP, 0, 5},             {false, 5, SB_BOTTOM, 0, 5},
      {false, 5, SB_ENDSCROLL, 0, 5},       {true, 47, SB_LINEDOWN, 0, 48},
      {true, 2, SB_LINEUP, 0, 1},           {true, 47, SB_PAGEDOWN, 0, 50},
      {true, 47, SB_PAGEUP, 0, 37},         {true, 47, SB_THUMBPOSITION, 1, 1},
      {true, 47, SB_THUMBTRACK, 3, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.exp) + " " + std::to_string(c.start) + " code " +
                 std::to_string(c.code));
    ssmuldl_init_instance();
    if (setup_) DestroyWindow(setup_);
    MSG m;
    // The end of the previous case's window posts a quit message; it is cleared away with the rest
    // before the next window opens.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
    // The bar not under test starts at its default, 5 or 47, and must still be there after the
    // scroll.
    short speed = c.exp ? 5 : c.start, speedexp = c.exp ? c.start : 47;
    open(ini_text(1, speed, speedexp, {0}));
    HWND bar = c.exp ? exp_bar() : speed_bar();
    EXPECT_EQ(scroll(bar, c.code, c.thumb), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.expect);
    EXPECT_EQ(GetScrollPos(c.exp ? speed_bar() : exp_bar(), SB_CTL), c.exp ? 5 : 47);
    // 1001 saves and ends the window. The file then shows that the value the window keeps has
    // moved along with the bar.
    command(setup_, 1001);
    EXPECT_FALSE(IsWindow(setup_));
    EXPECT_EQ(ini(), ini_text(1, c.exp ? 5 : c.expect, c.exp ? c.expect : 47, {0}));
  }
}

TEST_F(SetupProc, ScrollFromAnotherWindowChangesNothing) {
  open(ini_text(1, 9, 30, {0}));
  // A button's handle and a null one are neither of the two bars, so the saved file has to keep 9
  // and 30.
  EXPECT_EQ(scroll(controls_[0], SB_LINEDOWN), 0);
  EXPECT_EQ(scroll(0, SB_PAGEDOWN), 0);
  command(setup_, 1001);
  EXPECT_EQ(ini(), ini_text(1, 9, 30, {0}));
}

TEST_F(SetupProc, OptionMarksFollowTheStoredAndPressedOption) {
  const int stored[] = {1, 2, 3};
  for (int s : stored) {
    ssmuldl_init_instance();
    if (setup_) DestroyWindow(setup_);
    open(ini_text(s, 5, 47, {0}));
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(checked(opt(n)), n == s ? 1 : 0) << "stored " << s;
    // Pressing any button, the marked one too, moves the mark there.
    for (int press = 1; press <= 3; ++press) {
      // Ids 1007 to 1009 are the options 1 to 3. Sending the same id again shows that it sets the
      // mark and does not toggle it.
      EXPECT_EQ(command(setup_, WORD(1006 + press)), 0);
      for (int n = 1; n <= 3; ++n) EXPECT_EQ(checked(opt(n)), n == press ? 1 : 0);
      EXPECT_EQ(command(setup_, WORD(1006 + press)), 0);
      EXPECT_EQ(checked(opt(press)), 1);
    }
  }
  // A click on an option button reaches the window, which moves the mark.
  SendMessage(opt(1), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  // The release inside the button is what sends the command to the parent. A BS_RADIOBUTTON does
  // not check itself, so the setup window has to move the mark, here from option 3, where the
  // loops ended.
  SendMessage(opt(1), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(checked(opt(1)), 1);
  EXPECT_EQ(checked(opt(3)), 0);
}

TEST_F(SetupProc, SelectionFlagsFromTheStoredSelection) {
  struct Case {
    std::vector<int> stored;
    int sushi, fluffy;
  };
  // An entry is found wherever it stands in the stored list: order and repeats make no difference,
  // and an entry such as 9 ticks nothing but does not hide the 1 after it.
  const Case cases[] = {
      {{}, 0, 0}, {{0}, 1, 0}, {{1}, 0, 1}, {{0, 1}, 1, 1},
      {{1, 0}, 1, 1}, {{0, 0}, 1, 0}, {{7}, 0, 0}, {{9, 1}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.stored));
    ssmuldl_init_instance();
    if (setup_) DestroyWindow(setup_);
    open(ini_text(3, 5, 47, c.stored));
    EXPECT_EQ(checked(first_box()), c.sushi);
    command(setup_, 1006);  // More
    // More destroys the Sushi box and makes one for Fluffy with the same id, and Back does the
    // reverse. A mark cannot survive in a destroyed control, so the new box shows what the window
    // itself has kept.
    HWND fluffy = newest_box();
    ASSERT_TRUE(fluffy);
    EXPECT_FALSE(IsWindow(first_box()));
    EXPECT_EQ(zorb::window_text(fluffy), "Fluffy");
    EXPECT_EQ(GetDlgCtrlID(fluffy), 1010);
    EXPECT_EQ(checked(fluffy), c.fluffy);
    command(setup_, 1005);  // Back
    HWND sushi = newest_box();
    EXPECT_EQ(zorb::window_text(sushi), "Sushi");
    EXPECT_EQ(checked(sushi), c.sushi);
  }
}

TEST_F(SetupProc, UnhandledCommandsDoNothing) {
  open(ini_text(2, 7, 8, {1}));
  // 1010 is the check box, which as a BS_AUTOCHECKBOX changes its own mark; 1011 and 1012 are the
  // scroll bars, which report through WM_HSCROLL.
  for (WORD id : {WORD(0), WORD(1000), WORD(1010), WORD(1011), WORD(1012), WORD(2000)})
    EXPECT_EQ(command(setup_, id), 0);
  EXPECT_TRUE(IsWindow(setup_));
  // open has used up the records of the window and its controls, so anything found here would come
  // from the commands above.
  EXPECT_TRUE(created().empty());
  EXPECT_EQ(checked(opt(2)), 1);
}

struct InfoChild {
  const char* cls;
  std::string text;  // empty: only checked to be non-empty
  int x, y, w, h;
};

void check_children(const std::vector<HWND>& kids, HWND parent, const InfoChild* rows,
                    size_t n) {
  ASSERT_EQ(kids.size(), n);
  for (size_t i = 0; i < n; ++i) {
    HWND h = kids[i];
    const InfoChild& r = rows[i];
    EXPECT_EQ(zorb::window_class_name(h), r.cls) << "child " << i + 1;
    if (!r.text.empty())
      EXPECT_EQ(zorb::window_text(h), r.text) << "child " << i + 1;
    else
      EXPECT_FALSE(zorb::window_text(h).empty()) << "child " << i + 1;
    // The labels share this id with the button, which the info windows can afford, as any command
    // ends them whatever its id.
    EXPECT_EQ(GetDlgCtrlID(h), 1001) << "child " << i + 1;
    const DWORD kind = std::string(r.cls) == "STATIC" ? SS_CENTER : BS_PUSHBUTTON;
    EXPECT_EQ(DWORD(GetWindowLong(h, GWL_STYLE)), WS_CHILD | WS_VISIBLE | kind) << "child " << i + 1;
    // Screen positions less the corner of the parent's client area, so the expected places hold
    // wherever the window comes up.
    const zorb::Rect c = zorb::window_screen_rect(h), p = zorb::client_screen_rect(parent);
    EXPECT_EQ((std::vector<int>{c.left - p.left, c.top - p.top, c.width(), c.height()}),
              (std::vector<int>{r.x, r.y, r.w, r.h}))
        << "child " << i + 1;
  }
}

TEST_F(SetupProc, AboutWindowChildren) {
  open();
  command(setup_, 1003);
  auto made = created();
  // The window's own record comes first, then those of its nine children.
  ASSERT_EQ(made.size(), 10u);
  EXPECT_EQ(made[0].str("class"), "AboutClass");
  HWND about = HWND(made[0].num("hwnd"));
  EXPECT_EQ(DWORD(GetWindowLong(about, GWL_STYLE)), 0x90CC0000u);
  EXPECT_EQ(GetParent(about), 0);
  std::vector<HWND> kids;
  for (size_t i = 1; i < made.size(); ++i) kids.push_back(HWND(made[i].num("hwnd")));
  const InfoChild rows[] = {
      {"STATIC", "", 6, 8, 280, 20},    {"STATIC", "Version A.04", 10, 25, 280, 20},
      {"STATIC", "", 10, 43, 280, 20},  {"STATIC", "", 10, 60, 280, 20},
      {"STATIC", "", 10, 77, 280, 20},  {"STATIC", "", 10, 94, 280, 20},
      {"STATIC", "", 10, 111, 280, 20}, {"STATIC", "", 10, 128, 280, 20},
      {"Button", "Ok", 100, 153, 100, 40},
  };
  check_children(kids, about, rows, std::size(rows));
  EXPECT_NE(zorb::window_text(kids[0]).find("ZORB"), std::string::npos);
  const std::string notice = zorb::window_text(kids[2]);
  ASSERT_GE(notice.size(), 3u);
  // Where char is signed, the byte 169 would read as -87 without the cast and the comparison would
  // fail.
  EXPECT_EQ(static_cast<unsigned char>(notice[0]), 169);
  EXPECT_EQ(notice[1], ' ');
  EXPECT_NE(notice[2], ' ');
}

TEST_F(SetupProc, ThanksWindowChildren) {
  open();
  command(setup_, 1004);
  auto made = created();
  ASSERT_EQ(made.size(), 10u);
  EXPECT_EQ(made[0].str("class"), "ThanksClass");
  HWND thanks = HWND(made[0].num("hwnd"));
  EXPECT_EQ(DWORD(GetWindowLong(thanks, GWL_STYLE)), 0x90CC0000u);
  std::vector<HWND> kids;
  for (size_t i = 1; i < made.size(); ++i) kids.push_back(HWND(made[i].num("hwnd")));
  const InfoChild rows[] = {
      {"STATIC", "Varnel Enterprises", 5, 7, 280, 20},
      {"STATIC", "wishes to thank the following:", 8, 24, 280, 20},
      {"STATIC", "Our family and friends - without", 8, 41, 280, 20},
      {"STATIC", "their pets this screen saver", 8, 58, 280, 20},
      {"STATIC", "would not be have been possible.", 8, 75, 280, 20},
      {"STATIC", "", 8, 95, 280, 20},
      {"STATIC", "", 8, 110, 280, 20},
      {"STATIC", "", 8, 125, 280, 20},
      {"Button", "Ok", 97, 183, 100, 40},
  };
  check_children(kids, thanks, rows, std::size(rows));
}

TEST_F(SetupProc, AnyCommandOrCloseEndsAnInfoWindowAlone) {
  open();
  command(setup_, 1003);
  HWND a1 = HWND(created().at(0).num("hwnd"));
  command(setup_, 1003);
  // The second About window opens beside the first and does not replace it; at(0) is the window
  // itself, ahead of its children.
  HWND a2 = HWND(created().at(0).num("hwnd"));
  command(setup_, 1004);
  HWND t1 = HWND(created().at(0).num("hwnd"));
  EXPECT_NE(a1, a2);
  // No control has this id, and the window has to end all the same, leaving the other About window
  // open.
  EXPECT_EQ(SendMessage(a2, WM_COMMAND, 4321, MAKELONG(1, 2)), 0);
  EXPECT_FALSE(IsWindow(a2));
  EXPECT_TRUE(IsWindow(a1));
  EXPECT_EQ(SendMessage(t1, WM_COMMAND, 0, 0), 0);
  EXPECT_FALSE(IsWindow(t1));
  SendMessage(a1, WM_CLOSE, 0, 0);  // from its system menu
  EXPECT_FALSE(IsWindow(a1));
  EXPECT_TRUE(IsWindow(setup_));
  EXPECT_FALSE(quit_waiting()) << "no quit message";
  // The setup window's own end posts it.
  DestroyWindow(setup_);
  // The check before this has emptied the queue, so the quit message found here comes from the
  // setup window's end.
  EXPECT_TRUE(quit_waiting());
}

}  // namespace
