#include "introtool/video.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

}  // namespace

void RenderVideoFrame(const MonitorState& state, MonitorScaler& scaler, std::vector<uint8_t>& rgb) {
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  RenderMonitorImage(state, argb, w, h);
  std::vector<uint32_t> frame(static_cast<size_t>(kVideoWidth) * kVideoHeight);
  if (w * 2 == kVideoWidth && h * 2 == kVideoHeight) {
    PrescaleImage(argb.data(), w, h, Prescale{2, 2}, frame.data(), kVideoWidth);
  } else {
    scaler.Scale(argb.data(), w, h, frame.data(), kVideoWidth, kVideoWidth, kVideoHeight);
  }
  rgb.resize(frame.size() * 3);
  ArgbToBytes(frame.data(), frame.size(), PixelBytes::kRgb, rgb.data());
}

std::vector<std::string> FfmpegArguments(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                   "-pixel_format", "rgb24", "-video_size",
                                   std::to_string(kVideoWidth) + "x" + std::to_string(kVideoHeight),
                                   // 25.175 MHz / (800 x 449 dots): the mode's refresh, exactly.
                                   "-framerate", "25175000/359200", "-i", "pipe:0",
                                   // 640x400 shown at 4:3: each pixel 1.2 times as tall as wide.
                                   "-vf", "setsar=5/6"};
  const bool h264 = extension.empty() || extension == ".mp4" || extension == ".mov" || extension == ".mkv";
  if (h264) {
    for (const char* arg : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"}) {
      args.emplace_back(arg);
    }
  }
  if (extension.empty()) {
    args.emplace_back("-f");
    args.emplace_back("mp4");
  }
  args.push_back(path);
  return args;
}

std::unique_ptr<VideoRecorder> VideoRecorder::Start(const std::string& path, std::string& error) {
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
  std::vector<std::string> args = FfmpegArguments(path);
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
  return std::unique_ptr<VideoRecorder>(new VideoRecorder(path, fds[1], pid, messages_fd));
}

VideoRecorder::~VideoRecorder() {
  if (pipe_fd_ >= 0) close(pipe_fd_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  if (messages_fd_ >= 0) close(messages_fd_);
}

std::string VideoRecorder::LastMessage() const {
  std::string text(4096, '\0');
  const off_t size = lseek(messages_fd_, 0, SEEK_END);
  const off_t from = size > static_cast<off_t>(text.size()) ? size - static_cast<off_t>(text.size()) : 0;
  const ssize_t n = size > 0 ? pread(messages_fd_, text.data(), text.size(), from) : 0;
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const size_t line = text.find_last_of("\r\n");
  if (line != std::string::npos) text.erase(0, line + 1);
  return text;
}

void VideoRecorder::Discard() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool VideoRecorder::AddRefresh(int64_t refresh_index) {
  if (write_failed_) return false;
  CaptureMonitorState(state_);
  state_.cursor_lit = CursorLitAt(refresh_index);
  RenderVideoFrame(state_, scaler_, rgb_);
  size_t done = 0;
  while (done < rgb_.size()) {
    const ssize_t n = write(pipe_fd_, rgb_.data() + done, rgb_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_failed_ = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  ++frames_;
  return true;
}

bool VideoRecorder::Finish(std::string& error) {
  close(pipe_fd_);
  pipe_fd_ = -1;
  int status = 0;
  const pid_t waited = waitpid(pid_, &status, 0);
  pid_ = -1;
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || write_failed_) {
    const std::string message = LastMessage();
    error = path_ + ": cannot be written: " +
            (message.empty() ? std::string("ffmpeg stopped reading the frames") : "ffmpeg: " + message);
    return false;
  }
  return true;
}
