// Byte streams under the readers and writers: files, standard input and output ("-"), and memory for
// tests and the demo. Read and write failures become IoError naming the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
  // Makes sure the stream exists (an empty output is still created) and everything written so far
  // has left the program.
  virtual void flush() = 0;
};

// A file, or standard input for "-".
class FileInput : public InputStream {
 public:
  explicit FileInput(const std::string& path);
  ~FileInput() override;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  size_t read(uint8_t* dst, size_t n) override;

 private:
  std::FILE* file_;
  std::string name_;
};

// A file, or standard output for "-". The file is created at the first write or flush, so that a
// run refused before any output leaves no file behind.
class FileOutput : public OutputStream {
 public:
  explicit FileOutput(const std::string& path);
  ~FileOutput() override;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  void write(const uint8_t* src, size_t n) override;
  void flush() override;
  // Flushes and closes; a failure to do so is an IoError (a full disk often shows only here).
  void close();

 private:
  void open();
  std::string path_;
  std::string name_;
  std::FILE* file_ = nullptr;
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

// True when both name the same existing file (not for "-").
bool same_file(const std::string& a, const std::string& b);
// Whether the standard streams are terminals.
bool stdin_is_terminal();
bool stdout_is_terminal();
bool stderr_is_terminal();

}  // namespace tool
