// SPDX-License-Identifier: GPL-3.0-or-later
// The texts block: written by introtool, read by each screen that shows a text, checked whole before
// any of it is used (magic, version, length, checksum, structure and the layout limits).
#include "resources/texts_block.h"

#include <stdexcept>

#include "platform/files.h"
#include "platform/process.h"
#include "resources/trailer.h"

namespace {

// Each byte is widened to 32 bits before its shift, so a top byte of 128 or more never lands in
// the sign bit of an int. Bytes 16, 0, 1, 0 give 16 + 65536 = 65552.
uint32_t U32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
// Overwrites bytes that must already exist: the vector is not grown, so it needs at least at + 4
// bytes.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
  if (text.size() > 255) throw std::invalid_argument("a text of more than 255 bytes");
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads the payload front to back; any read past its end marks it damaged.
struct PayloadReader {
  // Borrowed pointers into the caller's block, which must outlive the reader. `at` never passes
  // `end`.
  const uint8_t* at;
  const uint8_t* end;
  bool short_read = false;

  // At the end it returns 0 without moving, so a later String() comes out empty and the caller can
  // run all its loops and test short_read once.
  uint8_t Byte() {
    if (at == end) {
      short_read = true;
      return 0;
    }
    return *at++;
  }
  std::string String() {
    const size_t length = Byte();
    // Compares with the bytes left instead of forming at + length, which could point past the
    // buffer. With length 5 and 3 bytes left, the reader jumps to the end, so any later read comes
    // up short too.
    if (static_cast<size_t>(end - at) < length) {
      short_read = true;
      at = end;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(at), length);
    at += length;
    return text;
  }
};

}  // namespace

// Works bit by bit, low bit first, without a table. Zero bytes of data give 0.
uint32_t Crc32(const uint8_t* data, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in only for a 1 bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Reserves a zeroed header and fills it in last, because the length and checksum are known only
// once the payload is complete. Bytes 6-7 simply keep their zeros.
std::vector<uint8_t> EncodeTextsBlock(const GroupTexts& t) {
  if (const std::string problem = TextsLayoutProblem(t); !problem.empty())
    throw std::invalid_argument(problem);
  std::vector<uint8_t> out(kTextsHeaderBytes, 0);
  // DecodeTextsBlock reads the fields in this same order; nothing in the payload names them, so
  // both lists must change together.
  for (const std::string* text : {&t.email, &t.homepage, &t.tag, &t.signature, &t.heading, &t.passed})
    PutString(out, *text);
  for (const std::string& line : t.report) PutString(out, line);
  for (const std::string& line : t.farewell) PutString(out, line);
  // The layout check above has already limited this count to 255, so the cast loses nothing.
  out.push_back(static_cast<uint8_t>(t.pager.size()));
  for (const std::string& line : t.pager) PutString(out, line);
  out.push_back(static_cast<uint8_t>(t.closing.size()));
  for (const std::string& row : t.closing) PutString(out, row);
  const size_t payload = out.size() - kTextsHeaderBytes;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(kTextsMagic[i]);
  out[4] = static_cast<uint8_t>(kTextsVersion);
  out[5] = static_cast<uint8_t>(kTextsVersion >> 8);
  PutU32(out, 8, static_cast<uint32_t>(payload));
  PutU32(out, 12, Crc32(out.data() + kTextsHeaderBytes, payload));
  return out;
}

std::string TextsPayloadBytes(const uint8_t (&header)[kTextsHeaderBytes], uint32_t* payload_bytes) {
  for (int i = 0; i < 4; ++i) {
    if (header[i] != static_cast<uint8_t>(kTextsMagic[i])) return "the texts block has no \"QTXT\" mark";
  }
  const unsigned version = header[4] | header[5] << 8;
  if (version != kTextsVersion)
    return "the texts block is of version " + std::to_string(version) + ", this intro reads version 1";
  if (header[6] != 0 || header[7] != 0) {
    return "the texts block's bytes 6-7 are " + std::to_string(header[6]) + " " + std::to_string(header[7]) +
           ", not 0 0 (a block of version 1 keeps them 0)";
  }
  *payload_bytes = U32(header + 8);
  // The length is stored before this test, so a caller must look at the returned message before
  // using it. The limit also bounds the buffer ReadGroupTexts allocates.
  if (*payload_bytes > kMaxTextsPayloadBytes)
    return "the texts block declares " + std::to_string(*payload_bytes) + " bytes, more than 65536";
  return {};
}

// Parses into a local GroupTexts and moves it out at the very end, so *texts is untouched whenever
// a problem is returned.
std::string DecodeTextsBlock(const std::vector<uint8_t>& block, GroupTexts* texts) {
  if (block.size() < static_cast<size_t>(kTextsHeaderBytes)) return "the texts block is cut short";
  uint8_t header[kTextsHeaderBytes];
  std::copy(block.begin(), block.begin() + kTextsHeaderBytes, header);
  uint32_t payload_bytes = 0;
  if (std::string problem = TextsPayloadBytes(header, &payload_bytes); !problem.empty()) return problem;
  if (block.size() < kTextsHeaderBytes + static_cast<size_t>(payload_bytes))
    return "the texts block is cut short";
  const uint8_t* payload = block.data() + kTextsHeaderBytes;
  if (Crc32(payload, payload_bytes) != U32(header + 12)) return "the texts block's checksum does not match";

  PayloadReader in{payload, payload + payload_bytes};
  GroupTexts t;
  for (std::string* text : {&t.email, &t.homepage, &t.tag, &t.signature, &t.heading, &t.passed})
    *text = in.String();
  for (std::string& line : t.report) line = in.String();
  for (std::string& line : t.farewell) line = in.String();
  t.pager.resize(in.Byte());
  for (std::string& line : t.pager) line = in.String();
  t.closing.resize(in.Byte());
  for (std::string& row : t.closing) row = in.String();
  // Must be tested on its own: after a short read the reader stands at the end, so the next check
  // would pass.
  if (in.short_read) return "the texts block ends in the middle of a text";
  if (in.at != in.end) return "the texts block has bytes after its last text";
  // A matching checksum says nothing about the layout, for example a pager count of 0, so the
  // limits are applied again.
  if (std::string problem = TextsLayoutProblem(t); !problem.empty())
    return "the texts block is damaged: " + problem;
  *texts = std::move(t);
  return {};
}

GroupTexts ReadGroupTexts() {
  FileHandle file = OpenProgramFile();
  const int64_t size = FileSize(file);
  // Signed, so a file of 100 bytes gives -16 here instead of a huge position.
  const int64_t trailer_at = size - kTrailerBytes;
  if (trailer_at < 0) {  // no trailer, so no texts block: the pictures' loads come up short (100)
    FileClose(file);
    return DefaultGroupTexts();
  }
  uint8_t reserved[4];
  FileSeek(file, trailer_at + kTrailerReservedOffset);
  FileRead(file, reserved, sizeof reserved);
  const uint32_t offset = U32(reserved);
  if (offset == 0) {
    FileClose(file);
    return DefaultGroupTexts();
  }
  // The checks below carry on after calling this without a return, so they depend on
  // FatalErrorHere not coming back.
  const auto damaged = [&file]() {
    FileClose(file);
    FatalErrorHere(kErrorTextsDamaged);
  };
  // Widened to 64 bits so that an offset near 4 GB cannot wrap round and pass. A header ending
  // exactly at the trailer is accepted.
  if (static_cast<int64_t>(offset) + kTextsHeaderBytes > trailer_at) damaged();
  std::vector<uint8_t> block(kTextsHeaderBytes);
  FileSeek(file, offset);
  FileRead(file, block.data(), block.size());
  uint8_t header[kTextsHeaderBytes];
  std::copy(block.begin(), block.end(), header);
  uint32_t payload_bytes = 0;
  if (!TextsPayloadBytes(header, &payload_bytes).empty()) damaged();
  if (static_cast<int64_t>(offset) + kTextsHeaderBytes + payload_bytes > trailer_at) damaged();
  block.resize(kTextsHeaderBytes + static_cast<size_t>(payload_bytes));
  // There is no seek before this read: it continues where the header's read stopped.
  FileRead(file, block.data() + kTextsHeaderBytes, payload_bytes);
  GroupTexts texts;
  // Repeats the header checks and adds checksum, structure and layout. The message is dropped,
  // since each kind of damage ends in the same error code.
  if (!DecodeTextsBlock(block, &texts).empty()) damaged();
  FileClose(file);
  return texts;
}
