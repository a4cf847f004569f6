// The checks of stored pictures: plain byte reading, no picture library, so
// that every run can make them without loading the import module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/import_module.h"

namespace zorb::import {

// Whether `data` is a picture of the program's form that the program can
// show: the checks the carried pictures pass. False with the reason.
bool check_picture(const uint8_t* data, size_t size, std::string& reason);

// Width and height of a picture that passed check_picture.
int picture_width(const uint8_t* data);
int picture_height(const uint8_t* data);

}  // namespace zorb::import
