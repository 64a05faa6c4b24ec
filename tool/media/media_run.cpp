/*
 * Joins a source, a splitter and a consumer into one run, and ends its output. The output's name
 * and the chosen codec decide whether the consumer is an encoding writer or a YUV4MPEG2 one;
 * writer_ is null for the latter, and both endings branch on that. The caller ends a run with
 * finish when it succeeds, or with end_after_failure from inside the handler when it does not.
 */
#include "tool/media/media_run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "tool/system/tool_error.h"

namespace tool {

bool starts_as_y4m(const std::string& path) {
  // Only a regular file can be looked at and read again from its start: a pipe, a device or a
  // terminal is read as a stream.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return true;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return true;
  // One byte beyond the signature is read, so that a longer word with the same beginning does not
  // match.
  char start[STREAM_SIGNATURE.size() + 1] = {};
  const size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return got == sizeof start && std::string_view(start, STREAM_SIGNATURE.size()) == STREAM_SIGNATURE &&
         (start[STREAM_SIGNATURE.size()] == ' ' || start[STREAM_SIGNATURE.size()] == '\n');
}

std::string name_in_folder(const std::string& input, const std::string& folder, const std::string& suffix) {
  const size_t slash = input.find_last_of('/');
  const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A dot at the front belongs to the name, so ".clip" has no extension. For "in/a.b.mkv", folder
  // "out" and suffix "_x" the result is "out/a.b_x.mkv".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  return folder + (folder.back() == '/' ? "" : "/") + stem + suffix + extension;
}

MediaRun::MediaRun(const std::string& input, const std::string& output, OutputCreation creation,
                   const MediaChoices& choices, std::function<void(const std::string&)> note)
    : input_(input), output_name_(output), choices_(choices), note_(std::move(note)) {
  // The source comes first, so an input that cannot be opened throws before any output object is
  // made.
  source_ = std::make_unique<MediaSource>(input, choices.trim, &link_);
  const OutputKind kind = output_kind(output);
  if (kind == OutputKind::unknown) throw UsageError(unknown_container_message(output));
  // A codec chosen for a YUV4MPEG2 name goes to the writer branch instead.
  if (kind == OutputKind::y4m && choices.encoding.codec.empty()) {
    if (source_->container().nb_streams > 1) {
      note_("only the video is written: YUV4MPEG2 holds no sound, subtitles or other streams");
    }
    y4m_file_ = std::make_unique<FileOutput>(output, creation);
    consumer_ = std::make_unique<TrimmedY4m>(*y4m_file_, link_);
  } else {
    auto writer = std::make_unique<MediaWriter>(output, creation, *source_, link_, choices.encoding, note_);
    // Taken before the move, since consumer_ knows the object just as a FrameConsumer, without the
    // writer's finish and discard.
    writer_ = writer.get();
    consumer_ = std::move(writer);
  }
  splitter_ = std::make_unique<FrameSplitter>(*consumer_);
}

MediaRun::~MediaRun() = default;

std::unique_ptr<MediaSource> MediaRun::second_reading() const {
  // Without a link, this reading queues no timings or packets, which would put the writing side
  // out of step.
  return std::make_unique<MediaSource>(input_, choices_.trim, nullptr);
}

void MediaRun::finish() {
  if (writer_) {
    writer_->finish();
  } else {
    y4m_file_->close();
  }
}

std::string MediaRun::end_after_failure() {
  if (!writer_) return {};  // the stream's output keeps whole frames by itself
  bool keep = false;
  try {
    // Throws the exception being handled again to learn its type; with none being handled, this
    // would end the program.
    throw;
  } catch (const Interrupted&) {
    keep = true;
  } catch (const InputError&) {
    keep = true;
  } catch (...) {
  }
  // With no frame written, or when finish itself fails with a ToolError, control falls through to
  // discard.
  if (keep && writer_->frames_written() > 0) {
    try {
      writer_->finish();
      return output_name_ + " holds the " + std::to_string(writer_->frames_written()) +
             " frames written before the run ended";
    } catch (const ToolError&) {
    }
  }
  writer_->discard();
  return output_name_ + " is not written";
}

}  // namespace tool
