// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's video: what the monitor shows, drawn by the monitor's painter at the output size
// (default 1280x960, square pixels, the picture at 4:3), sampled at the output frame rate (default the
// mode's own 70.086 Hz) and piped as raw 32-bit pixels into the ffmpeg command.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/monitor_painter.h"
#include "monitor/monitor_state.h"

// 25.175 MHz / (800 x 449 dots): the mode's refresh rate, exactly, in frames per second.
inline constexpr int64_t kRefreshRateNum = 25'175'000;
inline constexpr int64_t kRefreshRateDen = 359'200;

struct VideoFormat {
  int width = 1280;
  int height = 960;
  int64_t rate_num = kRefreshRateNum;  // output frames per second, rate_num / rate_den
  int64_t rate_den = kRefreshRateDen;
  bool operator==(const VideoFormat&) const = default;
};

// "WxH": both even (the H.264 colour planes are halved), from 160x120 to 7680x5760. On a bad value
// returns what is wrong with it.
std::optional<std::string> ParseVideoSize(const std::string& text, int& width, int& height);
// "60", "50", "29.97", "30000/1001", or "70.086" (the refresh rate rounded as it is written, taken as
// the exact rate), from 1 to 1000 frames per second.
std::optional<std::string> ParseFrameRate(const std::string& text, int64_t& num, int64_t& den);

// How many output frames have their instants (k / rate, k = 0, 1, ...) before the start of refresh
// refresh_index + 1: each output frame is the picture the screen shows at its instant, which is the one
// of the last refresh started by then. At the refresh rate one frame a refresh; at 60 about six frames
// every seven refreshes; above it some refreshes give two frames.
int64_t VideoFramesThrough(const VideoFormat& format, int64_t refresh_index);

// The ffmpeg arguments (without the program name) that turn raw frames on standard input into the
// video `name`, written at `write_path` (the same when empty): H.264 for .mp4, .mov, .mkv and names
// without an extension (written as MP4), ffmpeg's own choice of codec for any other container (raw
// pixels for .rgb); square pixels, so players show the file at width:height.
std::vector<std::string> FfmpegArguments(const std::string& name, const VideoFormat& format,
                                         const std::string& write_path = {});

class VideoRecorder {
 public:
  // Starts ffmpeg writing the video `name` at `write_path` (its messages kept aside, not shown); nullptr
  // with `error` set when ffmpeg is missing or cannot start. The caller owns write_path: it is made
  // and put in place (or dropped) outside.
  static std::unique_ptr<VideoRecorder> Start(const std::string& name, const std::string& write_path,
                                              const VideoFormat& format, std::string& error);
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // The adapter as refresh `refresh_index` shows it: the frames whose instants fall before the next
  // refresh. False when ffmpeg stopped reading.
  bool AddRefresh(int64_t refresh_index);
  // Closes the pipe and waits for ffmpeg; false with `error` set when a write or ffmpeg failed: one
  // line naming the file and all that ffmpeg said (the reason, such as a full disk).
  bool Finish(std::string& error);
  int64_t Frames() const { return frames_; }

 private:
  VideoRecorder(std::string path, const VideoFormat& format, int pipe_fd, int pid, int messages_fd)
      : path_(std::move(path)), format_(format), pipe_fd_(pipe_fd), pid_(pid), messages_fd_(messages_fd) {}
  std::string Messages() const;
  bool WriteFrame();

  std::string path_;
  std::string write_path_;  // where ffmpeg writes path_; named path_ in its messages
  VideoFormat format_;
  int pipe_fd_ = -1;
  int pid_ = -1;
  int messages_fd_ = -1;  // ffmpeg's standard error, an unlinked temporary file
  bool write_failed_ = false;
  int64_t frames_ = 0;
  bool painted_ = false;
  MonitorState state_;
  std::vector<PictureRect> changed_;
  // The frames go into the pipe by reference (vmsplice): ffmpeg copies them out, the recorder copies
  // nothing. A picture in the pipe must stay as it is until ffmpeg has read it, so each new picture is
  // drawn into a buffer whose frames have all left the pipe (the pipe holds at most its size, so
  // frame k has left it once frame k + lag_ is in). Each buffer has its own painter, which redraws only
  // what changed since the picture that buffer held.
  struct Buffer {
    std::vector<uint32_t> pixels;
    MonitorPainter painter;
    int64_t last_frame = -1;  // the last frame written from it
  };
  std::vector<std::unique_ptr<Buffer>> buffers_;
  size_t current_ = 0;
  int64_t lag_ = 1;
  bool by_reference_ = true;  // false once vmsplice was refused: plain writes from then on
  // A buffer none of whose frames is still in the pipe (a new one when there is none), made current.
  Buffer& FreeBuffer();
};

// The monitor's picture at width x height as a one-off (for scaled snapshots): 0xAARRGGBB pixels.
std::vector<uint32_t> PaintMonitorPicture(const MonitorState& state, int width, int height);
