/*
 * Defines the constant font table, 256 entries of 16 bytes each.
 */
#include "platform/text_font.h"

const std::array<std::array<uint8_t, 16>, 256> TextFont8x16 = {};
