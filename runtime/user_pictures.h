// The program's module image with the user's own pictures added, as a
// resource compiler would have laid them down: each an RT_BITMAP named
// "BMPNN" by a name table of its own, and its pet name in a string table
// (string 100 + NN), which the program reads with LoadString. A picture is
// read from its file when the program first looks for it, so a run reads
// only the pictures it shows; one that cannot be read or fails the checks
// is not found (and named in one line on the list's error stream).
#pragma once

#include <memory>
#include <vector>

#include "cat_store.h"
#include "zorb/module_image.h"

namespace zorb {

class UserPictureImage {
 public:
  UserPictureImage();
  ~UserPictureImage();
  UserPictureImage(const UserPictureImage&) = delete;
  UserPictureImage& operator=(const UserPictureImage&) = delete;

  // The program's image when there are no pictures, else one with them
  // (listed, as list_user_pictures gives them, not yet read).
  const ModuleImage& make(const ModuleImage& program, std::vector<UserPicture> pictures);

 private:
  class Source;
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<std::vector<uint8_t>> blocks_;  // the name table and the string tables
  std::vector<ResourceData> resources_;
  ModuleImage image_{};
};

}  // namespace zorb
