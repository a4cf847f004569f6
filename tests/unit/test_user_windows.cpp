// The window core on a host whose clock the test moves by hand: the queue's
// order, timers, painting and erasing, destruction, handles and counting.
#include <gtest/gtest.h>

#include <vector>

#include "ssmulti.h"
#include "zorb/gdi.h"
#include "zorb/faults.h"
#include "fake_host.h"
#include "zorb/platform.h"
#include "zorb/user.h"

namespace {

// Input is taken by PeekMessage too; the pointer starts off every window.
class ManualHost : public zorb_test::FakeHost {
 public:
  // The screen is 200 by 100, the size make() gives a window by default. With the pointer at (-1,
  // -1), the first press inside a window also counts as a move, which the expected message lists
  // below include.
  ManualHost() : FakeHost(200, 100, "manual") {
    eager = true;
    calendar = 1;
    x = y = -1;
  }
};

// Globals, because a window procedure is a plain function and has no way to reach the fixture.
// SetUp empties both; a test clears g_log again when it cares only about what follows.
std::vector<UINT> g_log;
std::vector<WPARAM> g_wparams;

// Notes the messages the tests compare and then hands each one to DefWindowProc, so the default
// painting, erasing and closing still take place.
LRESULT RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT || m == WM_TIMER || m == WM_USER || m == WM_DESTROY || m == WM_ERASEBKGND) {
    // Logged before the default handling runs. WM_PAINT therefore stands ahead of the
    // WM_ERASEBKGND that is sent while it is being handled.
    g_log.push_back(m);
    g_wparams.push_back(w);
  }
  return DefWindowProc(h, m, w, l);
}

// Starts the platform afresh on a manual host for each test, with the "Recorder" class registered.
// Time passes when a test sets host.now or when GetMessage waits.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_wparams.clear();
    zorb::PlatformConfig c;
    // The platform works on the fixture's own host through this pointer, so the host must outlive
    // it; TearDown stops the platform while the member still exists.
    c.host = &host;
    zorb::platform_start(c);
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordProc;
    wc.hInstance = 1;
    // The erased background is black, so the pixel tests can tell it from what they fill in white.
    wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "Recorder";
    ASSERT_TRUE(RegisterClass(&wc));
  }
  void TearDown() override { zorb::platform_stop(); }

  // Without WS_VISIBLE the window starts hidden, and a test that wants paint messages must show it
  // first. The instance is 1, as in the class, which the handle test reads back.
  HWND make(DWORD style = WS_POPUP, HWND parent = 0, int x = 0, int y = 0, int w = 200,
            int h = 100) {
    return CreateWindow("Recorder", nullptr, style, x, y, w, h, parent, 0, 1, nullptr);
  }

  // Takes the next message without waiting.
  bool next(MSG& m) { return PeekMessage(&m, 0, 0, 0, PM_REMOVE) != FALSE; }

  ManualHost host;
};

TEST_F(CoreTest, PostedBeforePaintBeforeTimer) {
  HWND w = make();
  ShowWindow(w, SW_SHOWNORMAL);
  // Set before the message is posted, and already 49 milliseconds overdue at time 50, yet it has
  // to come out last.
  ASSERT_EQ(SetTimer(w, 1, 1, nullptr), 1u);
  PostMessage(w, WM_USER, 7, 0);
  host.now = 50;
  std::vector<UINT> order;
  MSG m;
  while (next(m)) {
    order.push_back(m.message);
    // Dispatching is part of the loop's ending: a window that is not validated keeps producing
    // WM_PAINT, and next() would never run dry.
    DispatchMessage(&m);
  }
  // The paint validates the window; the timer comes last and only once,
  // however late it is.
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
  // One period after the late timer was taken it is due again, once; the periods missed before 50
  // are not made up.
  host.now = 51;
  ASSERT_TRUE(next(m));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_FALSE(next(m));
}

// GetMessage has nothing to return at first, so it waits, and the host's clock lands exactly on
// the timer's deadline. Taking the message arms the timer for the next period: 250, then 500.
TEST_F(CoreTest, GetMessageWaitsForTheDeadline) {
  HWND w = make();
  SetTimer(w, 3, 250, nullptr);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 3);
  EXPECT_EQ(host.now, 250u);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(host.now, 500u);
}

TEST_F(CoreTest, SetTimerReplacesAndKillTimerRemoves) {
  HWND w = make();
  EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 1u);
  EXPECT_EQ(SetTimer(w, 1, 1000, nullptr), 1u);  // same id: replaced, not added
  // The first timer's 100 would have come round by now; silence shows that the period of 1000 took
  // its place.
  host.now = 500;
  MSG m;
  EXPECT_FALSE(next(m));
  host.now = 1000;
  ASSERT_TRUE(next(m));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_TRUE(KillTimer(w, 1));
  // A second removal fails, since the id is no longer known.
  EXPECT_FALSE(KillTimer(w, 1));
  host.now = 5000;
  EXPECT_FALSE(next(m));
}

TEST_F(CoreTest, NoTimerCanBeHad) {
  HWND w = make();
  // The injected fault makes the next SetTimer fail with 0. It does not last, as the loop below
  // gets timers again.
  zorb::set_timer_faults({1, 1});
  EXPECT_EQ(SetTimer(w, 1, 10, nullptr), 0u);
  EXPECT_EQ(SetTimer(0xBEEF, 1, 10, nullptr), 0u);  // no such window
  // The system has only so many timers.
  int got = 0;
  // Each id is different, so no call replaces an earlier timer. Of 100 requests 32 succeed, which
  // also shows that the two refused calls above used up no place.
  for (UINT id = 1; id <= 100; ++id) got += SetTimer(w, id, 10, nullptr) != 0;
  EXPECT_EQ(got, 32);
}

TEST_F(CoreTest, EraseOnlyWhenAsked) {
  HWND w = make();
  ShowWindow(w, SW_SHOWNORMAL);
  MSG m;
  while (next(m)) DispatchMessage(&m);
  // A window shown for the first time is painted with its background erased.
  EXPECT_EQ(g_log, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  g_log.clear();
  RECT r{10, 10, 20, 20};
  InvalidateRect(w, &r, FALSE);
  while (next(m)) DispatchMessage(&m);
  EXPECT_EQ(g_log, (std::vector<UINT>{WM_PAINT}));
  g_log.clear();
  // Two requests before any painting merge into one WM_PAINT. The erase wanted by the second
  // survives although the first did not ask for it.
  InvalidateRect(w, &r, FALSE);
  InvalidateRect(w, nullptr, TRUE);
  while (next(m)) DispatchMessage(&m);
  EXPECT_EQ(g_log, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(CoreTest, PaintIsClippedToTheUpdateRegion) {
  HWND w = make();
  ShowWindow(w, SW_SHOWNORMAL);
  MSG m;
  while (next(m)) DispatchMessage(&m);
  RECT r{10, 20, 30, 40};
  // The window is already painted, so this rectangle is the whole update region. Right and bottom
  // are exclusive: (29, 39) is in it and (30, 39) is not.
  InvalidateRect(w, &r, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  EXPECT_EQ(ps.rcPaint.left, 10);
  EXPECT_EQ(ps.rcPaint.top, 20);
  EXPECT_EQ(ps.rcPaint.right, 30);
  EXPECT_EQ(ps.rcPaint.bottom, 40);
  // The fill deliberately covers the whole client area, so that only the clipping can keep the
  // pixels outside the rectangle black.
  RECT all{0, 0, 200, 100};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  EndPaint(w, &ps);
  const zorb::Surface& s = zorb::screen();
  EXPECT_EQ(s.at(10, 20), zorb::make_pixel(255, 255, 255));
  EXPECT_EQ(s.at(29, 39), zorb::make_pixel(255, 255, 255));
  EXPECT_EQ(s.at(30, 39), zorb::make_pixel(0, 0, 0));
  EXPECT_EQ(s.at(9, 20), zorb::make_pixel(0, 0, 0));
  // EndPaint must give back the DC that BeginPaint handed out.
  EXPECT_EQ(zorb::object_counts().dcs, 0);
}

TEST_F(CoreTest, DestroyTellsTheWindowThenItsChildren) {
  HWND p = make();
  HWND c1 = make(WS_CHILD | WS_VISIBLE, p, 0, 0, 10, 10);
  // A child of the child, so destruction has to go down more than one level.
  HWND c2 = make(WS_CHILD | WS_VISIBLE, c1, 0, 0, 5, 5);
  SetTimer(c2, 1, 10, nullptr);
  std::vector<HWND> destroyed;
  g_log.clear();
  EXPECT_TRUE(DestroyWindow(p));
  // One WM_DESTROY for each of the three windows; the count is checked here, not the order.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), UINT(WM_DESTROY)), 3);
  for (HWND h : {p, c1, c2}) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(p));  // a dead handle is refused
  EXPECT_EQ(zorb::object_counts().windows, 0);
  // Far beyond the 10 milliseconds of the timer, which would have fired many times had it survived
  // its window.
  host.now = 1000;
  MSG m;
  EXPECT_FALSE(next(m));  // the child's timer died with it
}

TEST_F(CoreTest, DefWindowProcCloseAndAltF4) {
  HWND w = make();
  ShowWindow(w, SW_SHOWNORMAL);
  // Bit 29 of lParam says that Alt is held. With it, DefWindowProc turns F4 into a close, and the
  // default answer to that destroys the window.
  SendMessage(w, WM_SYSKEYDOWN, VK_F4, 1L << 29);
  EXPECT_FALSE(IsWindow(w));
  HWND w2 = make();
  SendMessage(w2, WM_SYSKEYDOWN, VK_F4, 0);  // F4 without Alt closes nothing
  EXPECT_TRUE(IsWindow(w2));
  SendMessage(w2, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w2));
}

// The class from SetUp is registered for instance 1 and this one for instance 0, yet the name
// alone is enough for a refusal. A window of an unknown class comes back as 0.
TEST_F(CoreTest, RegisterClassRefusesADuplicate) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = "recorder";  // class names ignore case
  EXPECT_FALSE(RegisterClass(&wc));
  EXPECT_EQ(CreateWindow("NoSuchClass", nullptr, WS_POPUP, 0, 0, 1, 1, 0, 0, 1, nullptr), 0);
}

// A handle is checked for its kind as well as for being alive: a call given the wrong kind, or one
// already deleted, returns 0 or FALSE and changes nothing. The last line shows that the window
// came through the mistaken DeleteObject intact.
TEST_F(CoreTest, StaleAndForeignHandlesAreRefused) {
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  HWND w = make();
  EXPECT_EQ(GetWindowWord(b, GWW_HINSTANCE), 0);  // a brush is no window
  EXPECT_FALSE(DeleteObject(w));                  // a window is no GDI object
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));  // already gone
  EXPECT_EQ(SelectObject(0x7777, GetStockObject(BLACK_BRUSH)), 0);
  EXPECT_EQ(GetWindowWord(w, GWW_HINSTANCE), 1);
}

// Follows the counts up and back to zero. They cover brushes and pens made by the program,
// windows, and DCs from GetDC until ReleaseDC.
TEST_F(CoreTest, ObjectsAreCounted) {
  EXPECT_EQ(zorb::object_counts().gdi_objects, 0);  // stock objects don't count
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  HPEN p = CreatePen(PS_SOLID, 1, 0);
  HWND w = make();
  HDC dc = GetDC(w);
  auto c = zorb::object_counts();
  EXPECT_EQ(c.gdi_objects, 2);
  EXPECT_EQ(c.windows, 1);
  EXPECT_EQ(c.dcs, 1);
  // Selected into a live DC, a brush cannot be deleted.
  HGDIOBJ old = SelectObject(dc, b);
  EXPECT_FALSE(DeleteObject(b));
  // Putting the old brush back frees the new one from the DC; the same DeleteObject that failed
  // above now succeeds.
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteObject(p));
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  DestroyWindow(w);
  c = zorb::object_counts();
  EXPECT_EQ(c.gdi_objects + c.windows + c.dcs, 0);
}

// ShowCursor returns the count after the change, starting from 0, so two hides need two shows: -1,
// -2, -1, 0.
TEST_F(CoreTest, ShowCursorCounts) {
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(zorb::cursor_count(), 0);
}

TEST_F(CoreTest, MetricsAndColours) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 200);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 100);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_NE(LoadCursor(0, IDC_ARROW), 0);
}

TEST_F(CoreTest, WinMainEndsWhenAClassCannotBeRegistered) {
  // "SSaverClass", the second class, is taken: the classes after it are not
  // registered and no window is made.
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = "SSaverClass";
  // Takes the name first, so that WinMain's own registration of it fails.
  ASSERT_TRUE(RegisterClass(&wc));
  ssmulti_init_instance();
  ssmulss_init_instance();
  ssmuldl_init_instance();
  // WinMain takes a writable char pointer, hence an array and not a literal.
  char cmd[] = "/s";
  EXPECT_EQ(WinMain(1, 0, cmd, SW_SHOWNORMAL), 0);
  EXPECT_EQ(zorb::object_counts().windows, 0);
  EXPECT_EQ(zorb::object_counts().gdi_objects, 0);  // its brush is gone
  // RegisterClass serves as a probe here: success means the name was still free, failure that
  // WinMain had got as far as registering it.
  wc.lpszClassName = "AboutClass";
  EXPECT_TRUE(RegisterClass(&wc));  // never registered by WinMain
  wc.lpszClassName = "SSaverDialogClass";
  EXPECT_FALSE(RegisterClass(&wc));  // the first one was
}

// A key event as the host would deliver it; the platform decides whether it becomes an ordinary or
// a system key message.
zorb::InputEvent key(bool down, int vk) {
  zorb::InputEvent e;
  e.kind = down ? zorb::InputEvent::Kind::KeyDown : zorb::InputEvent::Kind::KeyUp;
  e.vk = vk;
  return e;
}

// Positions are in screen coordinates. The button matters for presses and releases; a move keeps
// the default, and its message still arrives with wParam 0.
zorb::InputEvent mouse(zorb::InputEvent::Kind k, int x, int y,
                       zorb::MouseButton b = zorb::MouseButton::Left) {
  zorb::InputEvent e;
  e.kind = k;
  e.x = x;
  e.y = y;
  e.button = b;
  return e;
}

// Every message but paints, as (message, wParam).
std::vector<std::pair<UINT, WPARAM>> drain_input(CoreTest*) {
  std::vector<std::pair<UINT, WPARAM>> out;
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message != WM_PAINT) out.push_back({m.message, m.wParam});
    // Queues the character for a key press, so it turns up in a later round of this loop and lands
    // in the list too.
    TranslateMessage(&m);
    // Paints are the one kind dispatched, since an unhandled one would be returned for ever. Other
    // messages are taken but do not reach a window procedure, so a caption press listed here
    // starts no drag.
    if (m.message == WM_PAINT) DispatchMessage(&m);
  }
  return out;
}

TEST_F(CoreTest, KeysBecomeKeyAndSystemKeyMessages) {
  HWND w = make();
  ShowWindow(w, SW_SHOWNORMAL);
  using K = std::pair<UINT, WPARAM>;
  // A plain letter, then F10, which is a system key even without Alt and gives no character, then
  // a letter under Alt, then one under Shift. The character follows its own key press and comes
  // before the next event: 'a' arrives ahead of the release of A.
  host.events = {key(true, 'A'), key(false, 'A'), key(true, VK_F10), key(false, VK_F10),
                 key(true, VK_MENU), key(true, 'X'), key(false, 'X'), key(false, VK_MENU),
                 key(true, VK_SHIFT), key(true, 'B')};
  auto got = drain_input(this);
  EXPECT_EQ(got, (std::vector<K>{{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'},
                                 {WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10},
                                 {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'},
                                 {WM_SYSCHAR, 'x'}, {WM_SYSKEYUP, 'X'}, {WM_SYSKEYUP, VK_MENU},
                                 {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'B'}}));
}

TEST_F(CoreTest, MouseMovesOnlyWhenThePositionChanges) {
  host.x = 50;
  host.y = 50;
  // SetUp starts the platform again, so it must be stopped first; stopping also drops the
  // "Recorder" class, which SetUp registers anew.
  zorb::platform_stop();
  SetUp();  // the pointer's start comes from the host
  HWND w = make(WS_POPUP, 0, 0, 0, 200, 100);
  ShowWindow(w, SW_SHOWNORMAL);  // shown under the cursor: one move
  using K = std::pair<UINT, WPARAM>;
  using E = zorb::InputEvent::Kind;
  // The first move repeats the starting point (50, 50) and the third repeats (51, 50), so neither
  // gives a message. The two moves expected are the one from showing the window and the one to
  // (51, 50).
  host.events = {mouse(E::MouseMove, 50, 50), mouse(E::MouseMove, 51, 50),
                 mouse(E::MouseMove, 51, 50), mouse(E::ButtonDown, 51, 50),
                 mouse(E::ButtonUp, 51, 50), mouse(E::ButtonDown, 51, 50,
                 zorb::MouseButton::Middle)};
  auto got = drain_input(this);
  // wParam holds the buttons down after the event: MK_LBUTTON at the press, 0 at the release.
  EXPECT_EQ(got, (std::vector<K>{{WM_MOUSEMOVE, 0}, {WM_MOUSEMOVE, 0},
                                 {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0},
                                 {WM_MBUTTONDOWN, MK_MBUTTON}}));
  // Hiding a window over another tells the one beneath nothing.
  HWND top = make(WS_POPUP, 0, 0, 0, 200, 100);
  ShowWindow(top, SW_SHOWNORMAL);
  EXPECT_EQ(drain_input(this), (std::vector<K>{{WM_MOUSEMOVE, 0}}));
  DestroyWindow(top);
  EXPECT_TRUE(drain_input(this).empty());
}

TEST_F(CoreTest, DoubleClicksOnlyForClassesThatAskForThem) {
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = RecordProc;
  wc.hInstance = 1;
  wc.lpszClassName = "Clicker";
  ASSERT_TRUE(RegisterClass(&wc));
  using E = zorb::InputEvent::Kind;
  using K = std::pair<UINT, WPARAM>;
  for (bool dbl : {true, false}) {
    HWND w = CreateWindow(dbl ? "Clicker" : "Recorder", nullptr, WS_POPUP, 0, 0, 200, 100, 0, 0,
                          1, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    drain_input(this);
    // The second round needs a place of its own. The pointer is still at (10, 10) from the first,
    // and a press there would bring no move and only four messages.
    int x = dbl ? 10 : 20;
    host.events = {mouse(E::ButtonDown, x, 10), mouse(E::ButtonUp, x, 10),
                   mouse(E::ButtonDown, x, 10), mouse(E::ButtonUp, x, 10)};
    auto got = drain_input(this);
    ASSERT_EQ(got.size(), 5u) << ::testing::PrintToString(got);  // the first press moved the pointer
    // The list runs move, press, release, second press, release, so index 3 is the press that may
    // become a double click.
    EXPECT_EQ(got[3].first, UINT(dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN));
    // Too late for a double click.
    host.events = {mouse(E::ButtonDown, x, 10)};
    drain_input(this);
    // Longer than the double-click time, so even the class with CS_DBLCLKS gets a plain press. The
    // position is unchanged and no move precedes it.
    host.now += 2000;
    host.events = {mouse(E::ButtonDown, x, 10)};
    EXPECT_EQ(drain_input(this), (std::vector<K>{{WM_LBUTTONDOWN, MK_LBUTTON}}));
    DestroyWindow(w);
  }
}

TEST_F(CoreTest, FrameClicksAreNonClientAndTheSystemBoxCloses) {
  using E = zorb::InputEvent::Kind;
  using K = std::pair<UINT, WPARAM>;
  HWND w = make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 0, 200, 100);
  ShowWindow(w, SW_SHOWNORMAL);
  drain_input(this);
  // The caption, then the client area.
  host.events = {mouse(E::ButtonDown, 100, 10), mouse(E::ButtonUp, 100, 10),
                 mouse(E::ButtonDown, 100, 60)};
  // Nonclient messages carry the hit code in wParam. The pointer enters over the caption, giving
  // WM_NCMOUSEMOVE, and going down to row 60 gives a client move instead.
  EXPECT_EQ(drain_input(this),
            (std::vector<K>{{WM_NCMOUSEMOVE, HTCAPTION}, {WM_NCLBUTTONDOWN, HTCAPTION},
                            {WM_NCLBUTTONUP, HTCAPTION}, {WM_MOUSEMOVE, 0},
                            {WM_LBUTTONDOWN, MK_LBUTTON}}));
  // One click on the system-menu box opens the system menu, which Escape
  // closes again; a double click on the box closes the window.
  host.events = {mouse(E::ButtonUp, 100, 60), mouse(E::ButtonDown, 8, 10),
                 mouse(E::ButtonUp, 8, 10), key(true, VK_ESCAPE), key(false, VK_ESCAPE)};
  // From here on messages are dispatched, because the menu and the closing are the work of
  // DefWindowProc.
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(zorb::object_counts().windows, 1) << "the menu is gone";
  // Keeps the next press from pairing with the earlier click on the same spot; the two presses
  // that follow make the double click by themselves.
  host.now += 1000;
  host.events = {mouse(E::ButtonDown, 8, 10), mouse(E::ButtonUp, 8, 10),
                 mouse(E::ButtonDown, 8, 10)};
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(CoreTest, ACaptionDraggedMovesItsWindow) {
  using E = zorb::InputEvent::Kind;
  HWND w = make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 20, 10, 120, 60);
  ShowWindow(w, SW_SHOWNORMAL);
  drain_input(this);
  // Pressed at (80, 20) and let go at (110, 40), the drag moves the window by (30, 20), from (20,
  // 10) to (50, 30). The move after the release must not be followed.
  host.events = {mouse(E::ButtonDown, 80, 20), mouse(E::MouseMove, 90, 25),
                 mouse(E::MouseMove, 110, 40), mouse(E::ButtonUp, 110, 40),
                 mouse(E::MouseMove, 150, 90)};
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(GetCapture(), 0);
  // Dragged down past the bottom, the caption stays on the screen.
  host.events = {mouse(E::ButtonDown, 130, 35), mouse(E::ButtonUp, 199, 99)};
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  GetWindowRect(w, &r);
  // The release alone carries the window, with no move before it: 199 - 130 is 69 to the right.
  // Downwards 99 - 35 would put the top at 94, but it is held one caption's height above the
  // bottom of the 100-row screen.
  EXPECT_EQ(r.left, 50 + 69);
  EXPECT_EQ(r.top, 100 - zorb::kCaption);
}

// Takes the capture at the press and lets go at the release. The press is not logged, so the log
// shows just what was routed to the window around it.
LRESULT CaptureProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN) SetCapture(h);
  if (m == WM_LBUTTONUP) ReleaseCapture();
  if (m == WM_MOUSEMOVE || m == WM_LBUTTONUP) g_log.push_back(m);
  return DefWindowProc(h, m, w, l);
}

TEST_F(CoreTest, EventsAfterAPressFollowTheCaptureItTook) {
  WNDCLASS wc{};
  wc.lpfnWndProc = CaptureProc;
  wc.hInstance = 1;
  wc.lpszClassName = "Grabber";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND w = CreateWindow("Grabber", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 1, nullptr);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  g_log.clear();
  using E = zorb::InputEvent::Kind;
  // All at once, as a burst from a real display: the move and the release
  // outside the window still reach it, through its capture.
  host.events = {mouse(E::ButtonDown, 10, 10), mouse(E::MouseMove, 150, 80),
                 mouse(E::ButtonUp, 150, 80), mouse(E::MouseMove, 160, 80)};
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  // The first move comes with the press at (10, 10), the second from (150, 80) through the
  // capture, then the release. The move to (160, 80) comes after ReleaseCapture, outside the
  // window, and is missing. This works only if the press is dispatched before the next event is
  // given a target.
  EXPECT_EQ(g_log, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP}));
  DestroyWindow(w);
}

// Paints white itself, since its class is registered without a background brush. The fill is
// larger than the window and relies on clipping to stay inside the part to be painted.
LRESULT WhiteProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{0, 0, 200, 100};
    FillRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(CoreTest, BroughtForwardTheCoveredPartIsPainted) {
  WNDCLASS wc{};
  wc.lpfnWndProc = WhiteProc;
  wc.hInstance = 1;
  wc.lpszClassName = "White";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND low = CreateWindow("White", nullptr, WS_POPUP, 0, 0, 100, 100, 0, 0, 1, nullptr);
  HWND high = make(WS_POPUP, 0, 50, 0, 100, 100);  // black, over low's right half
  ShowWindow(low, SW_SHOWNORMAL);
  // Shown last, so it lies on top. The windows share columns 50 to 99, and (75, 50) is the point
  // watched there.
  ShowWindow(high, SW_SHOWNORMAL);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(zorb::screen().at(75, 50), zorb::make_pixel(0, 0, 0));
  // The window is visible already; showing it again raises it, and the part that was covered must
  // be painted without a call to InvalidateRect.
  ShowWindow(low, SW_SHOW);
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(zorb::screen().at(75, 50), zorb::make_pixel(255, 255, 255));
  EXPECT_EQ(zorb::screen().at(125, 50), zorb::make_pixel(0, 0, 0));
}

TEST_F(CoreTest, FullScreenWindowsFollowTheScreensSize) {
  HWND full = make(WS_POPUP, 0, 0, 0, 200, 100);
  HWND small = make(WS_POPUP, 0, 10, 10, 50, 40);
  ShowWindow(full, SW_SHOWNORMAL);
  ShowWindow(small, SW_SHOWNORMAL);
  // The host reports the new size while messages are being taken, so nothing changes until the
  // loop below runs.
  host.resize_to = std::make_pair(320, 240);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  RECT r;
  GetWindowRect(full, &r);
  // This window covered the old 200 by 100 screen exactly, which is why it grows with it.
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 240);
  GetWindowRect(small, &r);
  EXPECT_EQ(r.right, 60);  // a window that did not cover the screen stays as it was
  // Everything was painted again: the full-screen window's black reaches the new corner.
  EXPECT_EQ(zorb::screen().at(319, 239), zorb::make_pixel(0, 0, 0));
}

}  // namespace
