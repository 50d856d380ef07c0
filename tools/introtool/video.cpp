// SPDX-License-Identifier: GPL-3.0-or-later
#include "introtool/video.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <system_error>

extern char** environ;

namespace {

// Whether a program of this name is on PATH.
bool OnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool WholeNumber(std::string_view text, int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && stop == end && value >= 0;
}

// The pipe holds two whole frames where the system allows it (a process with CAP_SYS_RESOURCE may pass
// pipe-max-size), else as much as an unprivileged process may have: the recorder and ffmpeg then work
// at the same time instead of taking turns at each of a frame's pieces.
// Returns the pipe's size in bytes.
int64_t EnlargePipe(int fd, size_t frame_bytes) {
  int most = 1 << 20;
  if (FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    if (std::fscanf(limit, "%d", &most) != 1 || most <= 0) most = 1 << 20;
    std::fclose(limit);
  }
  const int wanted = static_cast<int>(std::min<size_t>(2 * frame_bytes, 64 << 20));
  if (wanted <= most || fcntl(fd, F_SETPIPE_SZ, wanted) < 0) {
    int size = std::min(most, wanted);
    while (size >= 65536 && fcntl(fd, F_SETPIPE_SZ, size) < 0) size /= 2;
  }
  const int size = fcntl(fd, F_GETPIPE_SZ);
  return size > 0 ? size : 1 << 20;
}

constexpr const char* kPixelFormat = std::endian::native == std::endian::little ? "bgra" : "argb";

}  // namespace

std::optional<std::string> ParseVideoSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  int64_t w = 0, h = 0;
  if (x == std::string::npos || !WholeNumber(std::string_view(text).substr(0, x), w) ||
      !WholeNumber(std::string_view(text).substr(x + 1), h)) {
    return "option '--size' needs WIDTHxHEIGHT, such as 1280x960, not '" + text + "'";
  }
  if (w < 160 || h < 120 || w > 7680 || h > 5760) return "--size takes 160x120 to 7680x5760, not " + text;
  if (w % 2 != 0 || h % 2 != 0) return "--size takes even widths and heights, not " + text;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return std::nullopt;
}

std::optional<std::string> ParseFrameRate(const std::string& text, int64_t& num, int64_t& den) {
  const std::string problem =
      "option '--fps' needs a rate from 1 to 1000 frames per second (60, 29.97, "
      "30000/1001 or 70.086), not '" +
      text + "'";
  int64_t n = 0, d = 1;
  if (text == "70.086") {
    n = kRefreshRateNum;
    d = kRefreshRateDen;
  } else if (const size_t slash = text.find('/'); slash != std::string::npos) {
    if (!WholeNumber(std::string_view(text).substr(0, slash), n) ||
        !WholeNumber(std::string_view(text).substr(slash + 1), d) || d == 0 || d > 1'000'000) {
      return problem;
    }
  } else {
    const size_t dot = text.find('.');
    const std::string_view whole = std::string_view(text).substr(0, dot);
    const std::string_view fraction = dot == std::string::npos ? "" : std::string_view(text).substr(dot + 1);
    int64_t w = 0, f = 0;
    if (!WholeNumber(whole, w) || fraction.size() > 3 ||
        (dot != std::string::npos && !WholeNumber(fraction, f)))
      return problem;
    for (size_t i = 0; i < fraction.size(); ++i) d *= 10;
    n = w * d + f;
  }
  if (n > 1000 * d || n < d) return problem;
  const int64_t g = std::gcd(n, d);
  num = n / g;
  den = d / g;
  return std::nullopt;
}

int64_t VideoFramesThrough(const VideoFormat& format, int64_t refresh_index) {
  // Frame k's instant k * rate_den / rate_num s is before refresh i + 1's start (i + 1) * 359200 /
  // 25175000 s, for k < (i + 1) * 359200 * rate_num / (25175000 * rate_den): the count is that bound
  // rounded up.
  __extension__ using Wide = __int128;  // the products pass 64 bits in a long run at an odd rate
  const Wide top = static_cast<Wide>(refresh_index + 1) * kRefreshRateDen * format.rate_num;
  const Wide bottom = static_cast<Wide>(kRefreshRateNum) * format.rate_den;
  return static_cast<int64_t>((top + bottom - 1) / bottom);
}

std::vector<std::string> FfmpegArguments(const std::string& name, const VideoFormat& format,
                                         const std::string& write_path) {
  std::string extension = std::filesystem::path(name).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> args = {
      "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo", "-pixel_format", kPixelFormat,
      "-video_size", std::to_string(format.width) + "x" + std::to_string(format.height), "-framerate",
      std::to_string(format.rate_num) + "/" + std::to_string(format.rate_den), "-i", "pipe:0",
      // Square pixels: the picture is 4:3 in the frame already.
      "-vf", "setsar=1"};
  const bool h264 = extension.empty() || extension == ".mp4" || extension == ".mov" || extension == ".mkv";
  if (h264) {
    for (const char* arg : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"}) {
      args.emplace_back(arg);
    }
  }
  if (extension == ".mp4" || extension == ".mov" || extension.empty()) {
    // The index at the front: a browser starts playing before the whole file is there.
    args.emplace_back("-movflags");
    args.emplace_back("+faststart");
  }
  if (extension.empty()) {
    args.emplace_back("-f");
    args.emplace_back("mp4");
  }
  args.push_back(write_path.empty() ? name : write_path);
  return args;
}

std::unique_ptr<VideoRecorder> VideoRecorder::Start(const std::string& name, const std::string& write_path,
                                                    const VideoFormat& format, std::string& error) {
  if (!OnPath("ffmpeg")) {
    error = "--video needs the ffmpeg command, which is not installed (Debian/Ubuntu package: ffmpeg)";
    return nullptr;
  }
  FILE* messages = std::tmpfile();
  if (messages == nullptr) {
    error = std::string("cannot make a temporary file for ffmpeg's messages: ") + std::strerror(errno);
    return nullptr;
  }
  const int messages_fd = dup(fileno(messages));
  std::fclose(messages);
  int fds[2];
  if (messages_fd < 0 || pipe(fds) != 0) {
    if (messages_fd >= 0) close(messages_fd);
    error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    return nullptr;
  }
  std::vector<std::string> args = FfmpegArguments(name, format, write_path);
  args.insert(args.begin(), "ffmpeg");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, messages_fd, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, messages_fd);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (spawned != 0) {
    close(fds[1]);
    close(messages_fd);
    error = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
    return nullptr;
  }
  // A write to an ffmpeg that has quit fails with EPIPE instead of ending the recorder.
  std::signal(SIGPIPE, SIG_IGN);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  fcntl(messages_fd, F_SETFD, FD_CLOEXEC);
  const size_t frame_bytes = static_cast<size_t>(format.width) * format.height * sizeof(uint32_t);
  const int64_t pipe_bytes = EnlargePipe(fds[1], frame_bytes);
  std::unique_ptr<VideoRecorder> recorder(new VideoRecorder(name, format, fds[1], pid, messages_fd));
  // Frame k has left the pipe once frame k + lag_ is in it whole.
  recorder->write_path_ = write_path;
  recorder->lag_ = (pipe_bytes + static_cast<int64_t>(frame_bytes) - 1) / static_cast<int64_t>(frame_bytes);
  return recorder;
}

VideoRecorder::~VideoRecorder() {
  if (pipe_fd_ >= 0) close(pipe_fd_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  if (messages_fd_ >= 0) close(messages_fd_);
}

std::string VideoRecorder::Messages() const {
  std::string text(8192, '\0');
  const off_t size = lseek(messages_fd_, 0, SEEK_END);
  const off_t from = size > static_cast<off_t>(text.size()) ? size - static_cast<off_t>(text.size()) : 0;
  const ssize_t n = size > 0 ? pread(messages_fd_, text.data(), text.size(), from) : 0;
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  // Every line ffmpeg wrote, in one: its reason is often spread over several ("... --", then why).
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.pop_back();
    if (!part.empty())
      line += (line.empty() ? "" : (line.ends_with("--") || line.ends_with(":") ? " " : "; ")) + part;
    start = end + 1;
  }
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  // ffmpeg names the file it writes, which is the video's own name once put in place.
  for (size_t at = 0; !write_path_.empty() && (at = line.find(write_path_, at)) != std::string::npos;) {
    line.replace(at, write_path_.size(), path_);
    at += path_.size();
  }
  return line;
}

bool VideoRecorder::WriteFrame() {
  Buffer& buffer = *buffers_[current_];
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.pixels.data());
  const size_t size = buffer.pixels.size() * sizeof(uint32_t);
  size_t done = 0;
  while (done < size) {
    ssize_t n = -1;
    if (by_reference_) {
      iovec part{const_cast<uint8_t*>(bytes + done), size - done};
      n = ::vmsplice(pipe_fd_, &part, 1, 0);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        by_reference_ = false;  // copied in from here on (the pipe still holds at most its size)
        continue;
      }
    } else {
      n = ::write(pipe_fd_, bytes + done, size - done);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_failed_ = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  buffer.last_frame = frames_;
  ++frames_;
  return true;
}

VideoRecorder::Buffer& VideoRecorder::FreeBuffer() {
  for (size_t i = 0; i < buffers_.size(); ++i) {
    const Buffer& buffer = *buffers_[i];
    if (i != current_ && buffer.last_frame <= frames_ - 1 - lag_) {
      current_ = i;
      return *buffers_[i];
    }
  }
  auto buffer = std::make_unique<Buffer>();
  buffer->pixels.assign(static_cast<size_t>(format_.width) * format_.height, 0xFF000000u);
  buffers_.push_back(std::move(buffer));
  current_ = buffers_.size() - 1;
  return *buffers_.back();
}

bool VideoRecorder::AddRefresh(int64_t refresh_index) {
  if (write_failed_) return false;
  const int64_t due = VideoFramesThrough(format_, refresh_index);
  if (due <= frames_) return true;  // a refresh between two output instants shows in no frame
  const bool lit = CursorLitAt(refresh_index);
  // Drawn again only when the screen changed, into a buffer that has left the pipe; its painter then
  // redraws only what differs from the picture that buffer held.
  if (!painted_ || !AdapterShows(state_) || (state_.mode == kModeText && state_.cursor_lit != lit)) {
    CaptureMonitorState(state_);
    state_.cursor_lit = lit;
    Buffer& buffer = FreeBuffer();
    changed_.clear();
    buffer.painter.Paint(state_, Canvas{buffer.pixels.data(), format_.width, format_.width, format_.height},
                         changed_);
    painted_ = true;
  }
  while (frames_ < due) {
    if (!WriteFrame()) return false;
  }
  return true;
}

bool VideoRecorder::Finish(std::string& error) {
  close(pipe_fd_);
  pipe_fd_ = -1;
  int status = 0;
  const pid_t waited = waitpid(pid_, &status, 0);
  pid_ = -1;
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || write_failed_) {
    const std::string message = Messages();
    error = path_ + ": cannot be written: " +
            (message.empty() ? std::string("ffmpeg stopped reading the frames") : "ffmpeg: " + message);
    return false;
  }
  return true;
}

std::vector<uint32_t> PaintMonitorPicture(const MonitorState& state, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF000000u);
  MonitorPainter painter;
  std::vector<PictureRect> changed;
  painter.Paint(state, Canvas{pixels.data(), width, width, height}, changed);
  return pixels;
}
