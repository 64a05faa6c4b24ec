"""Clips for the tests, made in a real VapourSynth core from a YUV4MPEG2 file of 8-bit 4:2:0 frames.

The core has no YUV4MPEG2 reader of its own, so a blank clip of the file's size is filled frame by
frame from the file's bytes; the core's own resizer then makes every other format from it.
"""
import ctypes

import vapoursynth as vs

core = vs.core


def read_y4m(path):
    """The width, the height, the whole file and where each frame's planes start in it."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    words = data[:end].decode().split()
    width = int(next(w[1:] for w in words if w.startswith("W")))
    height = int(next(w[1:] for w in words if w.startswith("H")))
    frame_bytes = width * height * 3 // 2
    starts = []
    at = end + 1
    while at < len(data):
        at = data.index(b"\n", at) + 1  # past the FRAME line
        starts.append(at)
        at += frame_bytes
    return width, height, data, starts


def y4m_clip(path):
    """The 8-bit 4:2:0 frames of the file as a YUV420P8 clip."""
    width, height, data, starts = read_y4m(path)
    # Held by fill, which copies from it whenever the core makes a frame.
    buffer = (ctypes.c_char * len(data)).from_buffer_copy(data)
    blank = core.std.BlankClip(format=vs.YUV420P8, width=width, height=height, length=len(starts),
                               fpsnum=30000, fpsden=1001)
    planes = [(width, height), (width // 2, height // 2), (width // 2, height // 2)]

    def fill(n, f):
        out = f.copy()
        at = ctypes.addressof(buffer) + starts[n]
        for p, (w, h) in enumerate(planes):
            pointer = out.get_write_ptr(p).value
            stride = out.get_stride(p)
            for row in range(h):
                ctypes.memmove(pointer + row * stride, at + row * w, w)
            at += w * h
        return out

    return core.std.ModifyFrame(blank, blank, fill)


def stored_as(clip, format_name):
    """A 16-bit clip brought to the scale of another depth of two bytes a sample, its brightest luma
    samples (above 48000 of 65535) then pushed far above that depth's largest sample: frames of that
    format holding samples up to 65535, as a filter that does not clamp may leave them."""
    bits = getattr(vs, format_name)
    divisor = 1 << (16 - core.get_video_format(bits).bits_per_sample)
    scaled = core.std.Expr(clip, [f"x {divisor} / x 48000 > 40000 0 ? +", f"x {divisor} /"])
    target = core.std.BlankClip(clip, format=bits)

    def copy(n, f):
        out = f[0].copy()
        for p in range(out.format.num_planes):
            rows = f[1].height >> (f[1].format.subsampling_h if p else 0)
            ctypes.memmove(out.get_write_ptr(p).value, f[1].get_read_ptr(p).value, f[1].get_stride(p) * rows)
        return out

    return core.std.ModifyFrame(target, [target, scaled], copy)


def test_clip(path, format_name, width=None, height=None, frames=None, full_range=False, smooth=False,
              stored_in=None):
    """The file's clip in the named format (vs.YUV422P10 by "YUV422P10"), cropped to width x height
    from the top left, cut to its first `frames` frames, tagged full range where asked. smooth
    averages each sample with its right neighbour first, which leaves no dot pattern. stored_in
    keeps the samples and names another format of the same sample size for them (stored_as)."""
    clip = y4m_clip(path)
    if smooth:
        clip = core.std.Convolution(clip, matrix=[0, 0, 0, 0, 1, 1, 0, 0, 0], planes=[0])
    clip = core.resize.Point(clip, format=getattr(vs, format_name))
    if stored_in is not None:
        clip = stored_as(clip, stored_in)
    if width is not None:
        clip = core.std.CropAbs(clip, width, height, 0, 0)
    if frames is not None:
        clip = clip[:frames]
    if full_range:
        clip = core.std.SetFrameProps(clip, _ColorRange=0)
    return clip
