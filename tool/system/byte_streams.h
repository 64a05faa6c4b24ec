// Byte streams under the readers and writers: files, standard input and output ("-"), and memory for
// tests and the demo. Read and write failures become IoError naming the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to n bytes; returns 0 only at the end of the stream.
  virtual size_t read(uint8_t* dst, size_t n) = 0;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void write(const uint8_t* src, size_t n) = 0;
  // Called where what was written so far ends on a frame boundary (or is the stream header): makes
  // sure the stream exists (an empty output is still created) and everything written so far has left
  // the program.
  virtual void flush() = 0;
};

// A file, or standard input for "-". A read that waits for input and is cut short by a stop request
// (tool/system/interruption.h) throws Interrupted.
class FileInput : public InputStream {
 public:
  explicit FileInput(const std::string& path);
  ~FileInput() override;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  size_t read(uint8_t* dst, size_t n) override;
  // For a regular file, the bytes from where the stream started (the file's offset when opened, which
  // standard input may have past 0) to the file's end, as they stood then; none for pipes and devices.
  std::optional<int64_t> length_at_open() const { return length_at_open_; }

 private:
  bool owned_;  // not standard input
  int descriptor_ = -1;
  std::string name_;
  std::optional<int64_t> length_at_open_;
};

// How an output file is opened: replacing what is there, or only as a file that does not exist yet,
// so that one made meanwhile by another program is not lost either (tool/system/overwrite.h decides).
enum class OutputCreation { replace, new_file };

// A file, or standard output for "-". The file is created at the first write or flush, so that a
// run refused before any output leaves no file behind. A new file (OutputCreation::new_file) that
// exists by then is kept, and the run ends with a UsageError saying exists_refusal.
//
// flush() marks a frame boundary: what was written before it leaves the program in full, even when
// a stop request comes meanwhile. When a later write fails and the output is a regular file, the
// file is cut back to the last boundary, so that it holds whole frames only; the failure is then an
// IoError naming the stream, or BrokenPipe when the reader went away.
class FileOutput : public OutputStream {
 public:
  explicit FileOutput(const std::string& path, OutputCreation creation = OutputCreation::replace,
                      std::string exists_refusal = std::string());
  ~FileOutput() override;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  void write(const uint8_t* src, size_t n) override;
  void flush() override;
  // Flushes and closes; a failure to do so is an IoError (a full disk often shows only here).
  void close();

 private:
  void open();
  void pass_on();
  void send(const uint8_t* data, size_t n);
  [[noreturn]] void fail();
  std::string path_;
  std::string name_;
  OutputCreation creation_;
  std::string exists_refusal_;
  int descriptor_ = -1;
  bool regular_file_ = false;
  int64_t start_offset_ = -1;  // where the stream starts in a regular file, once known
  int64_t passed_on_ = 0;      // bytes that left the program
  int64_t whole_ = 0;          // bytes up to the last flush
  std::vector<uint8_t> buffer_;
};

class MemoryInput : public InputStream {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t read(uint8_t* dst, size_t n) override;

 private:
  std::string bytes_;
  size_t position_ = 0;
};

class MemoryOutput : public OutputStream {
 public:
  void write(const uint8_t* src, size_t n) override { bytes_.append(reinterpret_cast<const char*>(src), n); }
  void flush() override {}
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Buffered reading with the two shapes the stream formats need: exact byte counts and header lines.
class ByteReader {
 public:
  explicit ByteReader(InputStream& in);
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // Reads n bytes; fewer only when the stream ends first.
  size_t read(uint8_t* dst, size_t n);

  enum class Line {
    complete,       // a line ending in '\n' (not kept)
    end_of_stream,  // the stream ended before any byte
    unterminated,   // the stream ended inside the line
    too_long,       // max_len bytes without a line end; line holds them
  };
  Line read_line(std::string& line, size_t max_len);

 private:
  bool fill();
  InputStream& in_;
  std::string buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Throws what a failed write to the stream named `name` (in messages) means: BrokenPipe when its
// reader went away, IoError with the system's reason otherwise. Call right after the failure.
[[noreturn]] void throw_write_failure(const std::string& name);

}  // namespace tool
