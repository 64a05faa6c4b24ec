// Starting the threads of a run. A thread that cannot start ends the run, not the program: the
// failure becomes an IoError that names its cause, so that the system's limit on threads (or another
// reason the system gives) is told from a lack of memory, and the run that wanted the thread shuts
// down the ones it already has before the error leaves it.
#pragma once

#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "tool/system/tool_error.h"

namespace tool {

// "cannot start the filter's threads: <the system's reason>", or "out of memory: cannot start the
// filter's threads" when there was no memory for the thread.
template <typename Body>
std::thread start_thread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error& error) {
    throw IoError("cannot start the filter's threads: " + error.code().message());
  } catch (const std::bad_alloc&) {
    throw IoError("out of memory: cannot start the filter's threads");
  }
}

}  // namespace tool
