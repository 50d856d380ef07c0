// SPDX-License-Identifier: GPL-3.0-or-later
// A group's texts inside the program file: a binary block between the executable and the first picture,
// where nothing reads in a file without it. The trailer's four reserved bytes hold the block's file
// offset (little-endian), 0 meaning that the file carries no texts and the intro shows its own.
//
// The block, numbers little-endian:
//   0   4  "QTXT"
//   4   2  version, 1
//   6   2  0
//   8   4  payload length in bytes (at most kMaxTextsPayloadBytes)
//   12  4  CRC-32 of the payload (the polynomial of zlib and PNG)
//   16  …  payload: email, homepage, tag, signature, heading, passed, the 4 report lines and the 8
//          farewell lines, each a length byte and its characters; then the pager's line count (1-255)
//          and its lines, the closing page's row count (1-25) and its rows, the same way. Nothing follows.
// The texts are stored as written, "{email}" and "{homepage}" included; the closing rows in code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/group_texts.h"

inline constexpr int kTextsHeaderBytes = 16;
inline constexpr uint16_t kTextsVersion = 1;
inline constexpr uint32_t kMaxTextsPayloadBytes = 64 * 1024;
inline constexpr char kTextsMagic[4] = {'Q', 'T', 'X', 'T'};

uint32_t Crc32(const uint8_t* data, size_t count);

// The whole block for these texts; std::invalid_argument when a text does not fit its length byte or the
// texts break a layout limit (TextsLayoutProblem).
std::vector<uint8_t> EncodeTextsBlock(const GroupTexts& texts);

// Reads a block from its first bytes: "" and *texts filled in, or what is wrong with it (one line). The
// header alone is enough to learn the payload's length (TextsPayloadBytes).
std::string DecodeTextsBlock(const std::vector<uint8_t>& block, GroupTexts* texts);
// The payload length the header declares, or what is wrong with the header.
std::string TextsPayloadBytes(const uint8_t (&header)[kTextsHeaderBytes], uint32_t* payload_bytes);

// The texts of the running program file, read anew on every call: the block the trailer points at, or
// DefaultGroupTexts() when the trailer's reserved bytes are 0 (or the file is shorter than the trailer,
// so that it has none: each screen loads its picture first, which comes up short). A block that lies outside
// the space before the trailer or is damaged in any way ends the program with kErrorTextsDamaged.
GroupTexts ReadGroupTexts();
