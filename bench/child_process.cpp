/*
 * Spawns a program with its streams redirected, waits for it, and takes its exit status and
 * processor time from wait4. run_child and run_child_fed both go through spawn_and_wait and differ
 * in the standard input they give and in what the parent does meanwhile. first_output_line adds a
 * temporary file to run_child. A failed spawn raises no error: the result keeps its defaults, so
 * callers look at started or exit_status.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace bench {
namespace {

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

}  // namespace

namespace {

// Starts argv with standard input from `input_fd` (or /dev/null when it is -1) and waits for it.
ChildRun spawn_and_wait(const std::vector<std::string>& argv, const std::string& output_path, int input_fd,
                        const std::function<void(int pid)>& while_running) {
  ChildRun run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawnp finds the end of the list by this null. The other pointers lead into argv's own
  // strings, which must stay unchanged until the spawn.
  args.push_back(nullptr);

  const std::string out = output_path.empty() ? "/dev/null" : output_path;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added, so standard error joins the output file opened just
  // above; added earlier, it would follow the parent's standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  run.started = true;
  // Runs before the wait, since a program reading a pipe may not end until it has been fed. Its
  // time counts in the wall time.
  while_running(pid);

  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

ChildRun run_child(const std::vector<std::string>& argv, const std::string& output_path) {
  return spawn_and_wait(argv, output_path, -1, [](int) {});
}

ChildRun run_child_fed(const std::vector<std::string>& argv, const std::function<void(int fd, int pid)>& feed,
                       const std::string& output_path) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return ChildRun{};
  // Without this the child would inherit the write end of its own input pipe and never see end of
  // file.
  fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);
  const ChildRun run = spawn_and_wait(argv, output_path, pipe_fds[0], [&](int pid) {
    // With the parent's copy closed, the child holds the read end; once it has gone, a write fails
    // instead of blocking on a full pipe.
    close(pipe_fds[0]);
    pipe_fds[0] = -1;
    feed(pipe_fds[1], pid);
    close(pipe_fds[1]);
    pipe_fds[1] = -1;
  });
  // Both ends are still open here when the spawn failed, because the callback never ran.
  if (pipe_fds[0] >= 0) close(pipe_fds[0]);
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  return run;
}

std::string first_output_line(const std::vector<std::string>& argv) {
  char path[] = "/tmp/veltrane-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  close(fd);
  const ChildRun run = run_child(argv, path);
  std::string line;
  if (run.exit_status == 0) {
    std::ifstream in(path);
    std::getline(in, line);
  }
  std::remove(path);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

bool program_exists(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t begin = 0;
  // With "/usr/bin:/bin" the first pass takes characters 0 to 7 and begin moves to 9; the second
  // finds no colon and is the last.
  while (begin <= dirs.size()) {
    const size_t end = dirs.find(':', begin);
    const std::string dir = dirs.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return false;
}

}  // namespace bench
