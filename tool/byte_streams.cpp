/*
 * Moves bytes between the tool and files, standard streams or memory, and turns C library failures
 * into IoError with the stream's name and the system's reason. Outputs are opened lazily: write
 * and flush both go through open(), which does nothing once a file is held. On the input side
 * ByteReader keeps one chunk of an InputStream, with the unread bytes between begin_ and end_;
 * read and read_line both consume that range, so they can be mixed freely on one stream.
 */
#include "tool/byte_streams.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool/tool_error.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tool {
namespace {

constexpr size_t READ_CHUNK = size_t{1} << 16;
constexpr size_t WRITE_BUFFER = size_t{1} << 20;

std::string describe(const std::string& path, const char* standard) {
  return path == "-" ? std::string(standard) : "'" + path + "'";
}

std::string system_reason() { return std::strerror(errno); }

// Video is binary: the Windows runtime would otherwise translate line ends on the standard streams.
void set_binary(std::FILE* file) {
#ifdef _WIN32
  _setmode(_fileno(file), _O_BINARY);
#else
  (void)file;
#endif
}

}  // namespace

FileInput::FileInput(const std::string& path) : name_(describe(path, "standard input")) {
  if (path == "-") {
    file_ = stdin;
    set_binary(file_);
  } else {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw IoError("cannot open input " + name_ + ": " + system_reason());
  }
}

FileInput::~FileInput() {
  // Standard input belongs to the process, so it is never closed here.
  if (file_ && file_ != stdin) std::fclose(file_);
}

size_t FileInput::read(uint8_t* dst, size_t n) {
  size_t got = std::fread(dst, 1, n, file_);
  // Zero bytes can mean the end or a failure, and only ferror tells them apart. A short but
  // non-empty read is handed on as it is.
  if (got == 0 && std::ferror(file_)) throw IoError("cannot read from " + name_ + ": " + system_reason());
  return got;
}

FileOutput::FileOutput(const std::string& path) : path_(path), name_(describe(path, "standard output")) {}

FileOutput::~FileOutput() {
  if (file_ && file_ != stdout) std::fclose(file_);
}

void FileOutput::open() {
  if (file_) return;
  if (path_ == "-") {
    file_ = stdout;
    set_binary(file_);
  } else {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) throw IoError("cannot create output " + name_ + ": " + system_reason());
  }
  // setvbuf is only valid before the first operation on the stream, so it belongs here, ahead of
  // any write.
  std::setvbuf(file_, nullptr, _IOFBF, WRITE_BUFFER);
}

void FileOutput::write(const uint8_t* src, size_t n) {
  open();
  if (std::fwrite(src, 1, n, file_) != n) throw IoError("cannot write to " + name_ + ": " + system_reason());
}

void FileOutput::flush() {
  open();
  if (std::fflush(file_) != 0) throw IoError("cannot write to " + name_ + ": " + system_reason());
}

// The flush comes first because it also creates a file that was never written to, and because
// standard output, which stays open, gets no other check. file_ is cleared before fclose: the
// handle is gone even when fclose fails, and the destructor must not close it again.
void FileOutput::close() {
  flush();
  std::FILE* file = file_;
  file_ = nullptr;
  if (file != stdout && std::fclose(file) != 0) {
    throw IoError("cannot write to " + name_ + ": " + system_reason());
  }
}

size_t MemoryInput::read(uint8_t* dst, size_t n) {
  // position_ never passes the size, so the subtraction cannot wrap; at the end count is 0, which
  // callers take as the end of the stream.
  size_t count = std::min(n, bytes_.size() - position_);
  std::memcpy(dst, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

ByteReader::ByteReader(InputStream& in) : in_(in), buffer_(READ_CHUNK, '\0') {}

// Overwrites the whole buffer, so call it only when begin_ == end_. At the end of the stream both
// become 0 and the buffer counts as empty.
bool ByteReader::fill() {
  begin_ = 0;
  end_ = in_.read(reinterpret_cast<uint8_t*>(&buffer_[0]), buffer_.size());
  return end_ > 0;
}

size_t ByteReader::read(uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    // Buffered bytes go out first, which keeps the order when a large read follows a header line.
    // With 1000 bytes buffered and n = 100000, the first pass copies 1000 and the next asks the
    // stream for the other 99000 directly.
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
    // line never grows beyond max_len, so the subtraction below cannot wrap. With max_len 3,
    // "abc\n" is complete, while "abcd" gives too_long with "abc" in line and "d" still unread.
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

bool same_file(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  struct stat sa, sb;
  // An output that does not exist yet fails stat and so counts as a different file.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
#ifdef _WIN32
  // The Windows runtime reports no inode numbers; compare what it does report.
  return a == b;
#else
  // Inode numbers are unique only within one device, so both must match. stat follows symbolic
  // links, so links to one file compare equal.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

bool stdin_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin));
#else
  return isatty(STDIN_FILENO);
#endif
}

bool stdout_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout));
#else
  return isatty(STDOUT_FILENO);
#endif
}

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr));
#else
  return isatty(STDERR_FILENO);
#endif
}

}  // namespace tool
