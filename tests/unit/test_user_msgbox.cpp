// MessageBox: every way of ending it, its owner disabled meanwhile and given
// back afterwards, its place and size, its other button sets, and nothing
// left behind.
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

using ui_test::notes;
using zorb::Rect;

// What the test saw while the box was up.
struct Seen {
  // Zero means that nothing has been recorded yet; the idle hook in run tests this to tell the
  // first wait from later ones.
  HWND box = 0;
  HWND focus = 0;
  std::string focus_text;
  // Starts as true so that a snapshot never taken can't pass for a disabled owner. Without an
  // owner it is recorded as false.
  bool owner_enabled = true;
  Rect rect;
  std::string cls;
  std::string title;
};

// MessageBox does not return until the box ends, so a test can only act from inside the host's
// idle hook. run installs that hook, makes the call and hands back the answer; the tests then
// compare the snapshot in seen with the state afterwards.
class UiMsgBox : public ui_test::UiTest {
 protected:
  // Runs MessageBox; when the program first waits with the box up, records
  // what is on the screen and queues `end` to finish it.
  int run(HWND owner, const char* text, const char* caption, UINT type,
          std::function<void(const Seen&)> end, bool drain = true) {
    // The first wait takes the snapshot and calls end; each wait after that only calls later, if
    // it is set. The hook keeps its own copy of end.
    host.on_idle = [this, end] {
      if (seen.box) {
        if (later) later();
        return;
      }
      seen.box = GetActiveWindow();
      seen.focus = GetFocus();
      seen.focus_text = zorb::window_text(seen.focus);
      seen.owner_enabled = owner_ && IsWindowEnabled(owner_);
      seen.rect = zorb::window_screen_rect(seen.box);
      seen.cls = zorb::window_class_name(seen.box);
      seen.title = zorb::window_text(seen.box);
      end(seen);
    };
    // Both are set before the call: the hook reads owner_ while the box is up, and the counts
    // already include the owner, so equal counts afterwards mean that only the box came and went.
    owner_ = owner;
    before = zorb::object_counts();
    const int r = MessageBox(owner, text, caption, type);
    // The hook goes before pump, whose own waits would otherwise run later again with the box
    // gone.
    host.on_idle = nullptr;
    if (drain) pump();
    return r;
  }
  // Returns the trace lines that contain needle, in the order they were written, or an empty list
  // if there are none.
  std::vector<std::string> trace_lines(const std::string& needle) const {
    std::vector<std::string> out;
    std::istringstream in(trace.str());
    std::string line;
    while (std::getline(in, line))
      if (line.find(needle) != std::string::npos) out.push_back(line);
    return out;
  }
  // The centre of the box's button, found as the window that has the focus.
  POINT button_centre(const Seen& s) const { return centre(s.focus); }

  HWND owner_ = 0;
  // run does not reset this, so a test that calls run twice has to clear it in between.
  Seen seen;
  std::function<void()> later;  // each time the program waits after that
  zorb::ObjectCounts before;
};

// One way of ending the box. act only queues input or posts a message; the box handles it once the
// idle hook has returned. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores.
struct Ending {
  const char* name;
  std::function<void(ui_test::UiHost&, const Seen&)> act;
};

class UiMsgBoxEndings : public UiMsgBox, public ::testing::WithParamInterface<Ending> {};

TEST_P(UiMsgBoxEndings, EndsWithOkAndGivesTheOwnerBack) {
  HWND owner = make_parent(70, 30, 500, 420);
  const int r = run(owner, "ERROR OPENING VOZORB.INI", "File Error", MB_OK,
                    [this](const Seen& s) { GetParam().act(host, s); });
  EXPECT_EQ(r, IDOK);
  ASSERT_NE(seen.box, 0) << "no box came up";
  EXPECT_NE(seen.box, owner);
  EXPECT_EQ(seen.title, "File Error");
  EXPECT_FALSE(seen.owner_enabled) << "the owner took input while the box was up";
  EXPECT_EQ(seen.focus_text, "OK");
  EXPECT_EQ(host.close_requests, 0) << "the box did not end by itself";
  // Afterwards: the box is gone, the owner enabled and active again.
  EXPECT_FALSE(IsWindow(seen.box));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  const zorb::ObjectCounts after = zorb::object_counts();
  EXPECT_EQ(after.windows, before.windows);
  EXPECT_EQ(after.dcs, 0);
  EXPECT_EQ(after.gdi_objects, before.gdi_objects);
  EXPECT_EQ(GetCapture(), 0);
  // The quotes in the needle match the call's whole name and not a longer one. Exactly one record
  // is required before rec[0] is read.
  const auto rec = trace_lines("\"MessageBox\"");
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_NE(rec[0].find("\"text\": \"ERROR OPENING VOZORB.INI\""), std::string::npos) << rec[0];
  EXPECT_NE(rec[0].find("\"caption\": \"File Error\""), std::string::npos) << rec[0];
}

INSTANTIATE_TEST_SUITE_P(
    UiWays, UiMsgBoxEndings,
    ::testing::Values(
        Ending{"ClickOnOk",
               [](ui_test::UiHost& h, const Seen& s) {
                 POINT p = ui_test::UiTest::centre(s.focus);
                 h.click(p.x, p.y);
               }},
        Ending{"Enter", [](ui_test::UiHost& h, const Seen&) { h.press(VK_RETURN); }},
        Ending{"Escape", [](ui_test::UiHost& h, const Seen&) { h.press(VK_ESCAPE); }},
        Ending{"Space", [](ui_test::UiHost& h, const Seen&) { h.press(VK_SPACE); }},
        Ending{"AltF4",
               [](ui_test::UiHost& h, const Seen&) {
                 // Alt goes down first and comes up last, so that F4 arrives while it is held.
                 h.key(VK_MENU, true);
                 h.key(VK_F4, true);
                 h.key(VK_F4, false);
                 h.key(VK_MENU, false);
               }},
        Ending{"WmClose",
               [](ui_test::UiHost&, const Seen& s) { PostMessage(s.box, WM_CLOSE, 0, 0); }},
        Ending{"SystemMenuDoubleClick",
               [](ui_test::UiHost& h, const Seen& s) {
                 // Two clicks at the same point, in the caption's left corner, make the double
                 // click.
                 h.click(s.rect.left + 10, s.rect.top + 12);
                 h.click(s.rect.left + 10, s.rect.top + 12);
               }},
        Ending{"SystemMenuClose",
               [](ui_test::UiHost& h, const Seen&) {
                 // Alt+Space opens the system menu. Alt is let go before C, which then picks Close
                 // as a plain menu letter.
                 h.key(VK_MENU, true);
                 h.press(VK_SPACE);
                 h.key(VK_MENU, false);
                 h.press('C');
               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiMsgBox, ClicksBesideTheButtonOrOnTheOwnerDoNothing) {
  HWND owner = make_parent(70, 30, 500, 420);
  int presses = 0;
  const int r = run(owner, "No Timers available", "Message", MB_OK, [&](const Seen& s) {
    POINT p = centre(s.focus);
    host.click(s.rect.left + 10, s.rect.bottom - 8);  // the box's own background
    host.click(75, 300);                              // the disabled owner
    host.down(p.x, p.y);                              // press OK, slide off, let go
    host.move(p.x + 200, p.y);
    host.up(p.x + 200, p.y);
    // Runs at the next wait, when the stray input has been used up. p is copied because it is
    // local to the callback that is about to return; presses outlives the whole run. A count of 0
    // would mean that a stray click ended the box, and 2 or more that the real one did not.
    later = [&, p] {
      ++presses;
      if (presses == 1) host.click(p.x, p.y);
    };
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(presses, 1) << "the box ended before the real click";
  EXPECT_TRUE(notes().empty()) << "the owner heard of the clicks";
}

TEST_F(UiMsgBox, TheBoxIsCentredAndSizedToItsText) {
  HWND owner = make_parent(70, 30, 500, 420);
  run(owner, "No Timers available", "Message", MB_OK, [this](const Seen&) {
    shot("ui_msgbox");
    host.press(VK_RETURN);
  });
  const Rect one = seen.rect;
  EXPECT_EQ(seen.cls.empty(), false);
  // The division drops the odd pixel: a box 201 wide starts at 439 / 2 = 219.
  EXPECT_EQ(one.left, (640 - one.width()) / 2);
  EXPECT_EQ(one.top, (480 - one.height()) / 2);
  HDC dc = GetDC(0);
  // The low word of the extent is the width; 19 is the length of the text. The box must be at
  // least 16 pixels wider.
  const int text_w = LOWORD(GetTextExtent(dc, "No Timers available", 19));
  ReleaseDC(0, dc);
  EXPECT_GE(one.width(), text_w + 16);

  // With the old box still recorded, the hook would skip end and nothing would press Enter.
  seen = Seen{};
  run(owner, "first line\nsecond line\nthird line", "Message", MB_OK,
      [this](const Seen&) { host.press(VK_RETURN); });
  // Each further line adds 16 pixels, so three lines stand 32 higher than one.
  EXPECT_EQ(seen.rect.height(), one.height() + 2 * 16) << "two more lines";
  EXPECT_EQ(seen.rect.top, (480 - seen.rect.height()) / 2);

  seen = Seen{};
  std::string words;
  // Makes 300 characters with a space after each word to break at. The width limit below comes to
  // 400 + 60 = 460 pixels.
  for (int i = 0; i < 60; ++i) words += "pets ";
  run(owner, words.c_str(), "Message", MB_OK, [this](const Seen&) { host.press(VK_RETURN); });
  EXPECT_LE(seen.rect.width(), 640 * 5 / 8 + 60) << "long text is broken into lines";
  EXPECT_GT(seen.rect.height(), one.height());
  EXPECT_GE(seen.rect.left, 0);
}

// The box has to put back the state it found, not simply enable the owner when it ends.
TEST_F(UiMsgBox, AnOwnerThatWasDisabledStaysDisabled) {
  HWND owner = make_parent();
  EnableWindow(owner, FALSE);
  EXPECT_EQ(run(owner, "text", "caption", MB_OK, [this](const Seen&) { host.press(VK_ESCAPE); }),
            IDOK);
  EXPECT_FALSE(IsWindowEnabled(owner));
}

TEST_F(UiMsgBox, WorksWithoutAnOwner) {
  EXPECT_EQ(run(0, "text", nullptr, MB_OK, [this](const Seen&) { host.press(VK_RETURN); }),
            IDOK);
  EXPECT_EQ(seen.title, "Error") << "a box without a caption is an error box";
  EXPECT_EQ(zorb::object_counts().windows, before.windows);
}

TEST_F(UiMsgBox, DestroyingTheOwnerEndsTheBox) {
  HWND owner = make_parent();
  // The host's close request reaches every top-level window; the owner goes
  // and takes its box with it.
  run(owner, "text", "caption", MB_OK, [this](const Seen&) { host.close(); });
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_FALSE(IsWindow(seen.box));
  // Zero and not before.windows, since the owner that was counted there is gone as well.
  EXPECT_EQ(zorb::object_counts().windows, 0);
  EXPECT_EQ(zorb::object_counts().dcs, 0);
}

TEST_F(UiMsgBox, AQuitMessageEndsTheBoxAndIsKept) {
  HWND owner = make_parent();
  // Passing false skips the pump, which would take the quit message out of the queue before the
  // test can look for it. The exit code 3 shows that it is the same message.
  run(owner, "text", "caption", MB_OK, [](const Seen&) { PostQuitMessage(3); }, false);
  EXPECT_FALSE(IsWindow(seen.box));
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3);
}

// The keys are all queued at the first wait and pressed in order; result is what MessageBox must
// then return.
struct Choice {
  const char* name;
  UINT type;
  std::vector<int> keys;
  int result;
};

class UiMsgBoxChoices : public UiMsgBox, public ::testing::WithParamInterface<Choice> {};

TEST_P(UiMsgBoxChoices, OtherButtonSetsAnswerSensibly) {
  HWND owner = make_parent();
  const int r = run(owner, "Save changes?", "Setup", GetParam().type, [this](const Seen&) {
    for (int k : GetParam().keys) host.press(k);
  });
  EXPECT_EQ(r, GetParam().result);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(seen.box));
}

// Types 1, 4 and 5 are OK/Cancel, Yes/No and Retry/Cancel; 0x100 makes the second button the
// default. Yes/No has no Cancel for Escape to choose, so the box stays up and the Enter behind it
// picks the default Yes, 6. With Tab first, the focus moves on and Enter gives No, 7.
INSTANTIATE_TEST_SUITE_P(
    UiSets, UiMsgBoxChoices,
    ::testing::Values(Choice{"OkCancelEscape", 1, {VK_ESCAPE}, IDCANCEL},
                      Choice{"OkCancelEnter", 1, {VK_RETURN}, IDOK},
                      Choice{"OkCancelTabEnter", 1, {VK_TAB, VK_RETURN}, IDCANCEL},
                      Choice{"OkCancelSecondDefault", 1 | 0x100, {VK_RETURN}, IDCANCEL},
                      Choice{"YesNoEscapeIgnored", 4, {VK_ESCAPE, VK_RETURN}, 6},
                      Choice{"YesNoTabEnter", 4, {VK_TAB, VK_RETURN}, 7},
                      Choice{"RetryCancelEscape", 5, {VK_ESCAPE}, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
