// Where a press on a native window is the desktop's (a move or a size) and
// where it is the program's: the caption without the system-menu box moves,
// the sizing frame sizes, its corners both ways, everything else is ours.
#include <gtest/gtest.h>

#include "frame_hit.h"

namespace {

using zorb::host::FrameHit;
using zorb::host::frame_hit;

// The setup window's frame on a 500 x 420 window: a caption from x 24 (after
// the system-menu box) to 4 from the right, y 4 to 24; a 4-pixel sizing
// frame whose corners reach 24 pixels along each edge.
constexpr zorb::NativeWindows::Frame kSizing{24, 4, 4, 24, 4, 24, 100, 28, false};
// A message box's: a caption from x 4, no sizing frame.
constexpr zorb::NativeWindows::Frame kDialog{4, 4, 4, 24, 0, 0, 0, 0, false};

TEST(HostFrameHit, Table) {
  struct Case {
    const zorb::NativeWindows::Frame* frame;
    int x, y;
    FrameHit want;
  } cases[] = {
      // The caption moves; the system-menu box and the client area are ours.
      {&kSizing, 250, 10, FrameHit::Move},
      {&kSizing, 24, 4, FrameHit::Move},
      {&kSizing, 495, 23, FrameHit::Move},
      {&kSizing, 23, 10, FrameHit::Ours},  // the system-menu box
      {&kSizing, 10, 10, FrameHit::Ours},
      {&kSizing, 250, 24, FrameHit::Ours},  // the client area's first row
      {&kSizing, 250, 200, FrameHit::Ours},
      // The sides size one way...
      {&kSizing, 0, 200, FrameHit::Left},
      {&kSizing, 3, 200, FrameHit::Left},
      {&kSizing, 4, 200, FrameHit::Ours},
      {&kSizing, 499, 200, FrameHit::Right},
      {&kSizing, 496, 200, FrameHit::Right},
      {&kSizing, 250, 0, FrameHit::Top},
      {&kSizing, 250, 3, FrameHit::Top},
      {&kSizing, 250, 419, FrameHit::Bottom},
      // ... and within 24 pixels of a corner both ways.
      {&kSizing, 0, 0, FrameHit::TopLeft},
      {&kSizing, 23, 0, FrameHit::TopLeft},
      {&kSizing, 24, 0, FrameHit::Top},
      {&kSizing, 0, 23, FrameHit::TopLeft},
      {&kSizing, 0, 24, FrameHit::Left},
      {&kSizing, 499, 0, FrameHit::TopRight},
      {&kSizing, 476, 2, FrameHit::TopRight},
      {&kSizing, 475, 2, FrameHit::Top},
      {&kSizing, 0, 419, FrameHit::BottomLeft},
      {&kSizing, 499, 419, FrameHit::BottomRight},
      {&kSizing, 499, 396, FrameHit::BottomRight},
      {&kSizing, 499, 395, FrameHit::Right},
      // Outside the window nothing is the desktop's.
      {&kSizing, -1, 10, FrameHit::Ours},
      {&kSizing, 500, 10, FrameHit::Ours},
      {&kSizing, 10, 420, FrameHit::Ours},
      // Without a sizing frame its place is the caption's or ours.
      {&kDialog, 2, 10, FrameHit::Ours},
      {&kDialog, 4, 10, FrameHit::Move},
      {&kDialog, 250, 0, FrameHit::Ours},
      {&kDialog, 499, 419, FrameHit::Ours},
  };
  for (const Case& c : cases)
    EXPECT_EQ(int(frame_hit(*c.frame, 500, 420, c.x, c.y)), int(c.want)) << c.x << "," << c.y;
}

TEST(HostFrameHit, TheCaptionFollowsTheWindowsWidth) {
  // After a resize the caption reaches the new right edge less its margin.
  EXPECT_EQ(frame_hit(kSizing, 700, 420, 690, 10), FrameHit::Move);
  EXPECT_EQ(frame_hit(kSizing, 700, 420, 696, 10), FrameHit::TopRight);
  EXPECT_EQ(frame_hit(kSizing, 700, 420, 696, 100), FrameHit::Right);
  EXPECT_EQ(frame_hit(kSizing, 300, 420, 296, 100), FrameHit::Right);
  EXPECT_EQ(frame_hit(kSizing, 300, 420, 295, 10), FrameHit::Move);
}

}  // namespace
