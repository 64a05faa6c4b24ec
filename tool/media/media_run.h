// One file's run through FFmpeg's libraries, as the program sets it up: the file's frames as the
// runs' source, and an OutputStream that takes the filter path's YUV4MPEG2 and writes it as the
// OUTPUT's name asks (encoded with the other streams copied, or as YUV4MPEG2), so that the filter and
// the output settings run unchanged between the two.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tool/media/frame_splitter.h"
#include "tool/media/media_link.h"
#include "tool/media/media_source.h"
#include "tool/media/media_writer.h"
#include "tool/media/trimmed_y4m.h"
#include "tool/system/byte_streams.h"

namespace tool {

struct MediaChoices {
  Trim trim;
  VideoEncoding encoding;
};

// Whether the file begins as a YUV4MPEG2 stream does. A file that cannot be opened, and anything
// that is no regular file, counts as one, so that the stream's reader reads it as it always has.
bool starts_as_y4m(const std::string& path);

// Where --output-dir puts INPUT: DIR/NAME<suffix>.EXT for INPUT's NAME.EXT.
std::string name_in_folder(const std::string& input, const std::string& folder, const std::string& suffix);

class MediaRun {
 public:
  // Opens INPUT (throws InputError, IoError) and sets up the output; nothing is written yet.
  MediaRun(const std::string& input, const std::string& output, OutputCreation creation, const MediaChoices& choices,
           std::function<void(const std::string&)> note);
  ~MediaRun();

  MediaSource& source() { return *source_; }
  bool writes_y4m() const { return !writer_; }
  // The same frames read anew, for a measurement before the run.
  std::unique_ptr<MediaSource> second_reading() const;
  OutputStream& output() { return *splitter_; }

  // Ends the output once the run has gone through.
  void finish();
  // Called while the run's failure is being handled: a run cut short by the input or by a stop
  // request keeps the frames it wrote, in a whole file, as the stream's run does; any other failure
  // leaves no output. Returns what became of the output, for the line after the failure's.
  std::string end_after_failure();

 private:
  std::string input_;
  std::string output_name_;
  MediaChoices choices_;
  std::function<void(const std::string&)> note_;
  MediaLink link_;
  std::unique_ptr<MediaSource> source_;
  std::unique_ptr<FileOutput> y4m_file_;
  std::unique_ptr<FrameConsumer> consumer_;
  MediaWriter* writer_ = nullptr;  // the consumer, where it encodes
  std::unique_ptr<FrameSplitter> splitter_;
};

}  // namespace tool
