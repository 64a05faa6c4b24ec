// Heap settings for a process that filters a stream of frames.
#pragma once

namespace tool {

// The plug-in takes two frame-sized neighbour copies from the heap on every frame and releases them
// before the next. By default glibc serves blocks of that size with fresh mappings, or trims them
// back to the system on release, so every frame would fault its copies in page by page. Keeping such
// blocks inside the heap lets each frame reuse the pages of the one before; memory stays as constant
// as before. Does nothing where the C library offers no such settings.
void keep_frame_buffers_in_heap();

}  // namespace tool
