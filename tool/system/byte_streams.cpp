#include "tool/system/byte_streams.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tool/system/interruption.h"
#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tool {
namespace {

constexpr size_t READ_CHUNK = size_t{1} << 16;
// Output is passed on at every frame boundary, and within a frame whenever this much is waiting.
constexpr size_t WRITE_BUFFER = size_t{1} << 20;
// Blocks from this size up are written without passing through the buffer.
constexpr size_t WRITE_THROUGH = size_t{64} << 10;
// The most one system call reads or writes (Windows takes an unsigned int).
constexpr size_t MOST_PER_CALL = size_t{1} << 30;

std::string describe(const std::string& path, const char* standard) {
  return path == "-" ? std::string(standard) : single_quoted(path);
}

std::string system_reason() { return std::strerror(errno); }

// The refusal of a new file found made meanwhile, where the run names none of its own.
std::string output_exists_message(const std::string& path) {
  return "output " + single_quoted(path) + " exists: not overwritten";
}

#ifdef _WIN32

int open_for_reading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int open_for_writing(const char* path, OutputCreation creation) {
  const int only_new = creation == OutputCreation::new_file ? _O_EXCL : 0;
  return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | only_new, _S_IREAD | _S_IWRITE);
}
// ReadFile, not the runtime's _read, so that a read another thread cut short (CancelSynchronousIo,
// tool/system/read_wake_up.h) fails as an interrupted read does on Linux. A pipe whose writer closed
// is the end of the input.
long long read_some(int descriptor, uint8_t* dst, size_t n) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD got = 0;
  if (ReadFile(handle, dst, static_cast<DWORD>(std::min(n, MOST_PER_CALL)), &got, nullptr)) return got;
  switch (GetLastError()) {
    case ERROR_BROKEN_PIPE:
    case ERROR_HANDLE_EOF:
      return 0;
    case ERROR_OPERATION_ABORTED:
      errno = EINTR;
      return -1;
    case ERROR_INVALID_HANDLE:
      errno = EBADF;
      return -1;
    case ERROR_ACCESS_DENIED:
      errno = EACCES;
      return -1;
    default:
      errno = EIO;
      return -1;
  }
}
// The C library's errno for the Windows errors a write meets, so that messages read as on Linux.
int errno_for_write_error(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}
// WriteFile, not the runtime's _write: _write reports a write that the disk cut short as a failure
// (EINVAL), so that the bytes that did reach the file would go uncounted and the file could not be
// cut back to whole frames. A failure that still got some bytes out counts them; the next write
// fails again.
long long write_some(int descriptor, const uint8_t* src, size_t n) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD written = 0;
  if (WriteFile(handle, src, static_cast<DWORD>(std::min(n, MOST_PER_CALL)), &written, nullptr) || written > 0) {
    return written;
  }
  errno = errno_for_write_error(GetLastError());
  return -1;
}
int close_descriptor(int descriptor) { return _close(descriptor); }
// Video is binary: the Windows runtime would otherwise translate line ends on the standard streams.
void set_binary(int descriptor) { _setmode(descriptor, _O_BINARY); }
bool is_regular_file(int descriptor) {
  struct _stat64 status;
  return _fstat64(descriptor, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}
int64_t position(int descriptor) { return _lseeki64(descriptor, 0, SEEK_CUR); }
int64_t file_size(int descriptor) {
  struct _stat64 status;
  return _fstat64(descriptor, &status) == 0 ? status.st_size : -1;
}
bool cut_back(int descriptor, int64_t size) { return _chsize_s(descriptor, size) == 0; }
// A pipe whose reader went away fails a write with ERROR_BROKEN_PIPE or ERROR_NO_DATA, or under Wine
// with ERROR_PIPE_NOT_CONNECTED; write_some gives EPIPE for each, the runtime's text output EINVAL
// (or EPIPE) with the error in _doserrno.
bool reader_went_away() {
  if (errno == EPIPE) return true;
  return errno == EINVAL &&
         (_doserrno == ERROR_BROKEN_PIPE || _doserrno == ERROR_NO_DATA || _doserrno == ERROR_PIPE_NOT_CONNECTED);
}

#else

int open_for_reading(const char* path) { return ::open(path, O_RDONLY); }
int open_for_writing(const char* path, OutputCreation creation) {
  const int only_new = creation == OutputCreation::new_file ? O_EXCL : 0;
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | only_new, 0666);
}
long long read_some(int descriptor, uint8_t* dst, size_t n) {
  return ::read(descriptor, dst, std::min(n, MOST_PER_CALL));
}
long long write_some(int descriptor, const uint8_t* src, size_t n) {
  return ::write(descriptor, src, std::min(n, MOST_PER_CALL));
}
int close_descriptor(int descriptor) { return ::close(descriptor); }
void set_binary(int) {}
bool is_regular_file(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}
int64_t position(int descriptor) { return lseek(descriptor, 0, SEEK_CUR); }
int64_t file_size(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) == 0 ? status.st_size : -1;
}
bool cut_back(int descriptor, int64_t size) { return ftruncate(descriptor, size) == 0; }
bool reader_went_away() { return errno == EPIPE; }

#endif

}  // namespace

[[noreturn]] void throw_write_failure(const std::string& name) {
  if (reader_went_away()) throw BrokenPipe();
  throw IoError("cannot write to " + name + ": " + system_reason());
}

FileInput::FileInput(const std::string& path) : owned_(path != "-"), name_(describe(path, "standard input")) {
  if (!owned_) {
    descriptor_ = 0;
    set_binary(descriptor_);
  } else {
    while (true) {
      // Opening a named pipe waits for a writer.
      descriptor_ = open_for_reading(path.c_str());
      if (descriptor_ != -1) break;
      if (errno != EINTR) throw IoError("cannot open input " + name_ + ": " + system_reason());
      if (const int signal = stop_signal()) throw Interrupted(signal, 0);
    }
  }
  if (is_regular_file(descriptor_)) {
    const int64_t size = file_size(descriptor_);
    const int64_t start = position(descriptor_);
    if (size >= 0 && start >= 0 && start <= size) length_at_open_ = size - start;
  }
}

FileInput::~FileInput() {
  if (owned_) close_descriptor(descriptor_);
}

size_t FileInput::read(uint8_t* dst, size_t n) {
  while (true) {
    const long long got = read_some(descriptor_, dst, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) throw IoError("cannot read from " + name_ + ": " + system_reason());
    if (const int signal = stop_signal()) throw Interrupted(signal, 0);
    if (reading_given_up()) throw IoError("reading from " + name_ + " was given up");
  }
}

FileOutput::FileOutput(const std::string& path, OutputCreation creation, std::string exists_refusal)
    : path_(path),
      name_(describe(path, "standard output")),
      creation_(creation),
      exists_refusal_(exists_refusal.empty() ? output_exists_message(path) : std::move(exists_refusal)) {}

FileOutput::~FileOutput() {
  if (descriptor_ != -1 && path_ != "-") close_descriptor(descriptor_);
}

void FileOutput::open() {
  if (descriptor_ != -1) return;
  if (path_ == "-") {
    descriptor_ = 1;
    set_binary(descriptor_);
  } else {
    while ((descriptor_ = open_for_writing(path_.c_str(), creation_)) == -1) {
      // Made by another program since the run decided that the name was free.
      if (errno == EEXIST && creation_ == OutputCreation::new_file) throw UsageError(exists_refusal_);
      if (errno != EINTR) throw IoError("cannot create output " + name_ + ": " + system_reason());
      if (const int signal = stop_signal()) throw Interrupted(signal, 0);
    }
  }
  regular_file_ = is_regular_file(descriptor_);
  buffer_.reserve(WRITE_BUFFER);
}

void FileOutput::write(const uint8_t* src, size_t n) {
  open();
  // A frame's data goes out as it is, after what was buffered before it, rather than through a copy.
  if (n >= WRITE_THROUGH) {
    pass_on();
    send(src, n);
    return;
  }
  buffer_.insert(buffer_.end(), src, src + n);
  if (buffer_.size() >= WRITE_BUFFER) pass_on();
}

void FileOutput::flush() {
  open();
  pass_on();
  whole_ = passed_on_;
}

// Writes out the buffer. A stop request that cuts a write short does not end it: the frame is
// finished first.
void FileOutput::pass_on() {
  send(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void FileOutput::send(const uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    const long long wrote = write_some(descriptor_, data + done, n - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    done += static_cast<size_t>(wrote);
    passed_on_ += wrote;
    // Where the stream starts shows only after a write: a file opened for appending (>>) takes every
    // write at its end, wherever its offset stood before.
    if (regular_file_ && start_offset_ < 0) {
      start_offset_ = position(descriptor_) - passed_on_;
      if (start_offset_ < 0) regular_file_ = false;
    }
  }
}

void FileOutput::fail() {
  buffer_.clear();
  if (!regular_file_) throw_write_failure(name_);
  const std::string reason = system_reason();
  if (passed_on_ > whole_ && cut_back(descriptor_, start_offset_ + whole_)) passed_on_ = whole_;
  throw IoError("cannot write to " + name_ + ": " + reason);
}

void FileOutput::close() {
  flush();
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (path_ != "-" && close_descriptor(descriptor) != 0) {
    throw IoError("cannot write to " + name_ + ": " + system_reason());
  }
}

size_t MemoryInput::read(uint8_t* dst, size_t n) {
  size_t count = std::min(n, bytes_.size() - position_);
  std::memcpy(dst, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

ByteReader::ByteReader(InputStream& in) : in_(in), buffer_(READ_CHUNK, '\0') {}

bool ByteReader::fill() {
  begin_ = 0;
  end_ = in_.read(reinterpret_cast<uint8_t*>(&buffer_[0]), buffer_.size());
  return end_ > 0;
}

size_t ByteReader::read(uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (begin_ == end_) {
      // Large reads bypass the buffer.
      if (n - done >= buffer_.size()) {
        size_t got = in_.read(dst + done, n - done);
        if (got == 0) break;
        done += got;
        continue;
      }
      if (!fill()) break;
    }
    size_t count = std::min(n - done, end_ - begin_);
    std::memcpy(dst + done, buffer_.data() + begin_, count);
    begin_ += count;
    done += count;
  }
  return done;
}

ByteReader::Line ByteReader::read_line(std::string& line, size_t max_len) {
  line.clear();
  while (true) {
    if (begin_ == end_ && !fill()) return line.empty() ? Line::end_of_stream : Line::unterminated;
    const char* start = buffer_.data() + begin_;
    size_t available = end_ - begin_;
    const void* newline = std::memchr(start, '\n', available);
    size_t take = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : available;
    if (line.size() + take > max_len) {
      size_t fits = max_len - line.size();
      line.append(start, fits);
      begin_ += fits;
      return Line::too_long;
    }
    line.append(start, take);
    begin_ += take;
    if (newline) {
      ++begin_;
      return Line::complete;
    }
  }
}

}  // namespace tool
