// The program's module image with the user's own pictures added, as a
// resource compiler would have laid them down: each an RT_BITMAP named
// "BMPNN" by a name table of its own, and its pet name in a string table
// (string 100 + NN), which the program reads with LoadString.
#pragma once

#include <vector>

#include "cat_store.h"
#include "zorb/module_image.h"

namespace zorb {

class UserPictureImage {
 public:
  // The program's image when there are no pictures, else one with them.
  const ModuleImage& make(const ModuleImage& program, std::vector<UserPicture> pictures);

 private:
  std::vector<UserPicture> pictures_;
  std::vector<std::vector<uint8_t>> blocks_;  // the name table and the string tables
  std::vector<ResourceData> resources_;
  ModuleImage image_{};
};

}  // namespace zorb
