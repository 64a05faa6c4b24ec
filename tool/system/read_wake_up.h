// Cutting short a read that another thread waits in, so that a run that ends early (its output failed,
// a stop request) can join the thread that reads its input even while nothing more comes down a
// pipe. The read then fails with EINTR, and byte_streams sees whether reading was given up.
#pragma once

#include <thread>

namespace tool {

// Once, before the thread to be woken starts.
void prepare_read_wake_ups();

// Cuts short the read that reader waits in, if any; a reader that waits in none is not disturbed.
void wake_from_read(std::thread& reader);

}  // namespace tool
