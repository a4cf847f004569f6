// A recording read back with giflib, frame by frame, as a viewer shows it:
// each frame drawn over the screen the frames before it left (every frame
// of ours is left in place), handed over with its delay and the number of
// colours of the table it was drawn with.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorb/gfx.h"

namespace zorb::test {

template <typename F>  // F(const Surface& screen, int delay_cs, int colours)
void for_each_gif_frame(const std::string& path, F&& frame) {
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  EXPECT_NE(gif, nullptr) << path;
  if (!gif) return;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  Surface screen(gif->SWidth, gif->SHeight);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    EXPECT_NE(map, nullptr);
    if (!map) break;
    for (int y = 0; y < im.ImageDesc.Height; ++y)
      for (int x = 0; x < im.ImageDesc.Width; ++x) {
        const int index = im.RasterBits[y * im.ImageDesc.Width + x];
        EXPECT_LT(index, map->ColorCount);
        const GifColorType& c = map->Colors[index];
        screen.row(im.ImageDesc.Top + y)[im.ImageDesc.Left + x] = make_pixel(c.Red, c.Green, c.Blue);
      }
    GraphicsControlBlock gcb{};
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    frame(static_cast<const Surface&>(screen), gcb.DelayTime, map->ColorCount);
  }
  DGifCloseFile(gif, &err);
}

}  // namespace zorb::test
