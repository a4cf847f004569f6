#include "user_pictures.h"

#include <string>

namespace zorb {

namespace {

constexpr uint16_t kBitmapType = 2, kStringType = 6, kNameTableType = 15;
// The ids the program's own resources do not use.
constexpr uint16_t kFirstBitmapId = 100;  // + slot
constexpr uint16_t kNameTableId = 100;
constexpr unsigned kFirstNameString = 100;  // + slot; the program's IDS_CUTENAME

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

}  // namespace

// A picture read when first needed, and kept from then on.
class UserPictureImage::Source final : public ResourceSource {
 public:
  explicit Source(UserPicture p) : picture_(std::move(p)) {}
  const uint8_t* bytes(uint32_t& size) const override {
    if (!tried_) {
      tried_ = true;
      // Already read (as load_user_pictures gives them), or read now.
      ok_ = !picture_.dib.empty() || read_user_picture(picture_);
    }
    size = ok_ ? uint32_t(picture_.dib.size()) : 0;
    return ok_ ? picture_.dib.data() : nullptr;
  }
  const UserPicture& picture() const { return picture_; }

 private:
  mutable UserPicture picture_;
  mutable bool tried_ = false;
  mutable bool ok_ = false;
};

UserPictureImage::UserPictureImage() = default;
UserPictureImage::~UserPictureImage() = default;

const ModuleImage& UserPictureImage::make(const ModuleImage& program, std::vector<UserPicture> pictures) {
  if (pictures.empty()) return program;
  for (UserPicture& p : pictures) sources_.push_back(std::make_unique<Source>(std::move(p)));
  resources_.assign(program.resources, program.resources + program.resource_count);

  std::vector<uint8_t> names;
  for (const auto& src : sources_) {
    const UserPicture& p = src->picture();
    const uint16_t id = uint16_t(kFirstBitmapId + p.slot);
    resources_.push_back({kBitmapType, id, nullptr, 0, src.get()});
    const std::string name = "BMP" + std::string(1, char('0' + p.slot / 10)) + char('0' + p.slot % 10);
    put16(names, uint16_t(2 + 2 + 2 + 1 + name.size() + 1));
    put16(names, kBitmapType);
    put16(names, uint16_t(0x8000 | id));
    names.push_back(0);
    names.insert(names.end(), name.begin(), name.end());
    names.push_back(0);
  }
  put16(names, 0);
  std::vector<size_t> added;  // where the tables go in resources_
  blocks_.push_back(std::move(names));
  added.push_back(resources_.size());
  resources_.push_back({kNameTableType, kNameTableId, nullptr, 0});

  // The pet names the user gave, sixteen strings a table.
  for (unsigned block = kFirstNameString / 16; block <= (kFirstNameString + 25) / 16; ++block) {
    std::vector<uint8_t> table;
    bool any = false;
    for (unsigned k = 0; k < 16; ++k) {
      const unsigned id = block * 16 + k;
      std::string name;
      for (const auto& src : sources_)
        if (id == kFirstNameString + unsigned(src->picture().slot)) name = src->picture().name;
      any = any || !name.empty();
      table.push_back(uint8_t(name.size()));
      table.insert(table.end(), name.begin(), name.end());
    }
    if (!any) continue;
    blocks_.push_back(std::move(table));
    added.push_back(resources_.size());
    resources_.push_back({kStringType, uint16_t(block + 1), nullptr, 0});
  }
  // Point the added tables at their bytes, now that neither vector moves.
  for (size_t b = 0; b < added.size(); ++b) {
    resources_[added[b]].data = blocks_[b].data();
    resources_[added[b]].size = uint32_t(blocks_[b].size());
  }
  image_ = {program.module_definition, resources_.data(), resources_.size()};
  return image_;
}

}  // namespace zorb
