#include "tool/system/overwrite.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdio>

#include "tool/system/standard_streams.h"
#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"

namespace tool {
namespace {

// What a name stands for now.
enum class Existing { nothing, file, other };

#ifdef _WIN32

// A disk file that is not a folder; devices such as NUL are of another type.
Existing what_exists(const std::string& name) {
  HANDLE handle = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Existing::nothing;
  BY_HANDLE_FILE_INFORMATION info;
  const bool file = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                    !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(handle);
  return file ? Existing::file : Existing::other;
}

#else

// A regular file, or a link to one. A link that leads nowhere counts as a file too: written, it makes
// its target (as ffmpeg's -y does), which is not done unasked.
Existing what_exists(const std::string& name) {
  struct stat status;
  if (stat(name.c_str(), &status) == 0) return S_ISREG(status.st_mode) ? Existing::file : Existing::other;
  if (lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return Existing::file;
  return Existing::nothing;
}

#endif

bool is_yes(const std::string& answer) { return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y'); }

}  // namespace

OutputCreation decide_overwrite(const std::string& output, Overwrite overwrite, const Question& ask) {
  if (output == "-") return OutputCreation::replace;
  switch (what_exists(output)) {
    case Existing::nothing:
      return OutputCreation::new_file;
    case Existing::other:
      // A device, a pipe or a folder is opened as it is (a folder then refuses).
      return OutputCreation::replace;
    case Existing::file:
      break;
  }
  const std::string name = single_quoted(output);
  switch (overwrite) {
    case Overwrite::always:
      return OutputCreation::replace;
    case Overwrite::never:
      throw UsageError(existing_output_refusal(output, overwrite));
    case Overwrite::ask:
      break;
  }
  if (!ask) throw UsageError(existing_output_refusal(output, overwrite));
  const std::optional<std::string> answer = ask("overwrite " + name + "? [y/N] ");
  if (!answer || !is_yes(*answer)) throw UsageError(name + " not overwritten");
  return OutputCreation::replace;
}

std::string existing_output_refusal(const std::string& output, Overwrite overwrite) {
  const std::string name = single_quoted(output);
  switch (overwrite) {
    case Overwrite::ask:
      break;
    case Overwrite::never:
      return "output " + name + " exists: not overwritten (-n)";
    case Overwrite::always:
      // -y was for a file there at the start; this one came later, from someone else.
      return "output " + name + " exists: made by another program while the run started; not overwritten";
  }
  return "output " + name + " exists: add -y to overwrite it";
}

Question terminal_question() {
  if (!stdin_is_terminal() || !stderr_is_terminal()) return nullptr;
  return [](const std::string& question) -> std::optional<std::string> {
    std::fprintf(stderr, "veltrane: %s", question.c_str());
    std::fflush(stderr);
    std::string answer;
    char part[256];
    while (std::fgets(part, sizeof part, stdin)) {
      answer += part;
      if (answer.back() == '\n') {
        answer.pop_back();
        return answer;
      }
    }
    // The input ended (Ctrl-D) where the line would: what comes next starts a line of its own.
    std::fputc('\n', stderr);
    return std::nullopt;
  };
}

}  // namespace tool
