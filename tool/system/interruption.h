// Stop requests: Ctrl-C, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break in a Windows console) ask a
// filter run to stop at the next frame boundary instead of ending the program inside a frame. A
// second request, of the same kind or another, ends the program at once, as if the first had not
// been caught.
#pragma once

namespace tool {

// From now on, stop requests are caught; a signal that was ignored when the program started (nohup)
// stays ignored. On Linux a request also cuts short a read or write that waits, which then fails
// with EINTR. A Windows console's requests are caught from the program's start on, whatever runs.
void catch_stop_requests();

// The signal number of the first stop request (SIGINT for Ctrl-C, SIGBREAK for Ctrl-Break), 0 while
// none came.
int stop_signal();

// A run that reads on a thread of its own gives the read up when it ends early (the output failed,
// say): from then on a read that a signal cuts short fails with IoError instead of waiting on.
void give_up_reading();
bool reading_given_up();

}  // namespace tool
