// The recorder's video: what the monitor shows at every emulated refresh, 640x400 at 70.086 frames per
// second shown at 4:3, piped as raw RGB into the ffmpeg command.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/monitor_image.h"

inline constexpr int kVideoWidth = 640;
inline constexpr int kVideoHeight = 400;

// One video frame as RGB bytes: graphics doubled to 640x400, text 720x400 fitted to 640x400.
void RenderVideoFrame(const MonitorState& state, MonitorScaler& scaler, std::vector<uint8_t>& rgb);

// The ffmpeg arguments (without the program name) that turn raw RGB frames on standard input into
// `path`: H.264 for .mp4, .mov, .mkv and names without an extension (written as MP4), ffmpeg's own
// choice of codec for any other container; the picture's aspect set to 4:3.
std::vector<std::string> FfmpegArguments(const std::string& path);

class VideoRecorder {
 public:
  // Starts ffmpeg writing `path` (its messages kept aside, not shown); nullptr with `error` set when
  // ffmpeg is missing or cannot start.
  static std::unique_ptr<VideoRecorder> Start(const std::string& path, std::string& error);
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // The adapter as it is now, as refresh `refresh_index` shows it; false when ffmpeg stopped reading.
  bool AddRefresh(int64_t refresh_index);
  // Closes the pipe and waits for ffmpeg; false with `error` set when a write or ffmpeg failed: one
  // line naming the file and ffmpeg's last message (the reason, such as a full disk).
  bool Finish(std::string& error);
  // Removes what ffmpeg wrote (after a failure: a partial video cannot be played).
  void Discard();
  int64_t Frames() const { return frames_; }

 private:
  VideoRecorder(std::string path, int pipe_fd, int pid, int messages_fd)
      : path_(std::move(path)), pipe_fd_(pipe_fd), pid_(pid), messages_fd_(messages_fd) {}
  std::string LastMessage() const;

  std::string path_;
  int pipe_fd_ = -1;
  int pid_ = -1;
  int messages_fd_ = -1;  // ffmpeg's standard error, an unlinked temporary file
  bool write_failed_ = false;
  int64_t frames_ = 0;
  MonitorState state_;
  MonitorScaler scaler_;
  std::vector<uint8_t> rgb_;
};
