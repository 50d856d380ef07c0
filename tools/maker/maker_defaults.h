// SPDX-License-Identifier: GPL-3.0-or-later
// What `introtool init` writes, carried in the maker's module (maker_defaults.cpp is made at build time
// from init's own output by embed_defaults.cmake): texts.toml and the four pictures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "resources/trailer.h"

struct EmbeddedFile {
  const uint8_t* data;
  size_t size;
  const uint8_t* begin() const { return data; }
  const uint8_t* end() const { return data + size; }
};

extern const EmbeddedFile kDefaultTexts;
// By slot number: farewell, altered, integrity, logo.
extern const std::array<EmbeddedFile, kImageSlots> kDefaultPictures;
