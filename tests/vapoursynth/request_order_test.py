"""core.veltrane.Filter asked for its frames in any order, from the core's Python module: in order,
in reverse, in a random order, one at a time or many at once on many threads, every frame has the
same bytes; and every frame keeps the input's properties, chroma and size, with the count of the
samples the filter replaced beside them."""
import os
import random

import vapoursynth as vs

import clip_source
import harness

core = vs.core
core.std.LoadPlugin(os.environ["VELTRANE_VS_PLUGIN"])

# name, format, width, height, frames (None: all 16), full range, settings. Depths the tool does not
# read (9, 14 bits) are here too: the plug-in takes every depth from 8 to 16.
CASES = [
    ("420p8", "YUV420P8", None, None, None, False, {}),
    ("gray9 odd size", "GRAY9", 301, 77, None, False, {}),
    ("422p14 full range", "YUV422P14", None, None, None, True, {"max_change": 5}),
    ("444p16", "YUV444P16", 100, 60, None, False, {"th2d": 20}),
    ("411p8 two frames", "YUV411P8", None, None, 2, False, {}),
    ("gray16 one frame", "GRAY16", 48, 20, 1, False, {}),
]


def frame_bytes(frame):
    return b"".join(bytes(frame[p]) for p in range(frame.format.num_planes))


def fresh_filter(source, settings):
    """A node of its own, so that no frame comes from the cache of an earlier order."""
    return core.veltrane.Filter(source, **settings)


def frames_in(clip, order):
    return {n: frame_bytes(clip.get_frame(n)) for n in order}


def frames_at_once(clip):
    """Every frame asked for at once, the core's threads making them in whatever order they finish."""
    requests = [clip.get_frame_async(n) for n in range(clip.num_frames)]
    return {n: frame_bytes(request.result()) for n, request in enumerate(requests)}


def check_properties(results, name, source):
    marked = core.std.SetFrameProps(source, VeltraneTestMark=7, _FieldBased=1)
    out = fresh_filter(marked, {})
    for n in range(out.num_frames):
        before = marked.get_frame(n)
        after = out.get_frame(n)
        props = dict(after.props)
        replaced = props.pop("VeltraneReplaced", None)
        results.check(f"{name} frame {n} properties", props == dict(before.props),
                      f"{dict(before.props)} became {props}")
        same_chroma = all(bytes(after[p]) == bytes(before[p]) for p in range(1, before.format.num_planes))
        results.check(f"{name} frame {n} chroma", same_chroma)
        results.check(f"{name} frame {n} size", (after.width, after.height, after.format.id) ==
                      (before.width, before.height, before.format.id))
        luma_before, luma_after = bytes(before[0]), bytes(after[0])
        sample = before.format.bytes_per_sample
        changed = sum(1 for i in range(0, len(luma_before), sample)
                      if luma_before[i:i + sample] != luma_after[i:i + sample])
        # A replaced sample whose new y is near its old one maps back to the sample it was.
        alone = out.num_frames == 1
        results.check(f"{name} frame {n} VeltraneReplaced", isinstance(replaced, int) and
                      changed <= replaced <= len(luma_before) // sample and (replaced == 0) == alone,
                      f"{replaced} for {changed} samples changed")


def main():
    results = harness.Results()
    with harness.scratch_folder() as folder:
        path = harness.demo_clip(folder)
        shuffled = random.Random(1234)
        for name, format_name, width, height, frames, full_range, settings in CASES:
            source = clip_source.test_clip(path, format_name, width, height, frames, full_range)
            count = source.num_frames
            core.num_threads = 1
            expected = frames_in(fresh_filter(source, settings), range(count))
            orders = {
                "reverse": list(reversed(range(count))),
                "random": shuffled.sample(range(count), count),
                "odd then even": list(range(1, count, 2)) + list(range(0, count, 2)),
                "each twice": [n for n in range(count) for _ in (0, 1)],
            }
            for threads in (1, 6):
                core.num_threads = threads
                for order_name, order in orders.items():
                    got = frames_in(fresh_filter(source, settings), order)
                    results.check(f"{name} {order_name} on {threads} threads", got == expected)
                results.check(f"{name} all at once on {threads} threads",
                              frames_at_once(fresh_filter(source, settings)) == expected)
            core.num_threads = 4
            check_properties(results, name, source)
    results.finish()


if __name__ == "__main__":
    main()
