"""core.veltrane.Measure against the tool's --measure: on a clip with dots and on clean clips, in
several formats, the frame properties hold the figures the tool prints for the same clip (written by
`vspipe -c y4m`); the frames pass through untouched; and Filter with the suggested cap as max_change
gives what `veltrane --max-change CAP` writes with that cap."""
import os
import re

import vapoursynth as vs

import clip_source
import dotty_clip
import harness

core = vs.core
core.std.LoadPlugin(os.environ["VELTRANE_VS_PLUGIN"])
core.num_threads = 4

# name, source clip, format, full range, frames to measure (None: the default), whether dots are found.
CASES = [
    ("dotty 420p8", "dotty", "YUV420P8", False, None, True),
    ("dotty 420p8 on 4 frames", "dotty", "YUV420P8", False, 4, True),
    ("dotty gray16", "dotty", "GRAY16", False, None, True),
    ("dotty 422p10 full range", "dotty", "YUV422P10", True, 6, True),
    ("dotty 444p12", "dotty", "YUV444P12", False, None, True),
    ("dotty 411p8", "dotty", "YUV411P8", False, 5, True),
    ("clean 420p8", "clean", "YUV420P8", False, None, False),
    ("clean gray10 full range", "clean", "GRAY10", True, None, False),
    ("demo clip 420p8", "moving", "YUV420P8", False, 12, True),  # its 2-sample pattern is dots too
]

MEASURED = re.compile(r"dots (\d+\.\d\d) levels in (\d+) frames, still area used (\d+\.\d\d)%, "
                      r"steady detail \d+\.\d\d levels; "
                      r"(?:suggested cap --max-change (\d+)|too faint)")
UNMEASURED = re.compile(r"no measurable dots in (\d+) frames")


def tool_figures(stream, frames):
    """What --measure prints, as (amplitude, frames, still share, cap) in its own digits."""
    with harness.scratch_folder() as folder:
        path = os.path.join(folder, "clip.y4m")
        with open(path, "wb") as f:
            f.write(stream)
        options = ["--measure", path] + (["--measure-frames", str(frames)] if frames else [])
        text = harness.tool(b"", options).decode()
    found = MEASURED.search(text)
    if found:
        return found.group(1), int(found.group(2)), found.group(3), int(found.group(4) or 0)
    found = UNMEASURED.search(text)
    if not found:
        raise AssertionError(f"--measure printed {text!r}")
    return "0.00", int(found.group(1)), "0.00", 0


def plugin_figures(props):
    return (f"{props['VeltraneDotAmplitude']:.2f}", props["VeltraneMeasuredFrames"],
            f"{props['VeltraneStillShare']:.2f}", props["VeltraneSuggestedCap"])


def frame_bytes(frame):
    return b"".join(bytes(frame[p]) for p in range(frame.format.num_planes))


def main():
    results = harness.Results()
    with harness.scratch_folder() as folder:
        sources = {"moving": harness.demo_clip(folder)}
        for name, amplitude in (("dotty", 4.0), ("clean", 0.0)):
            sources[name] = os.path.join(folder, f"{name}.y4m")
            dotty_clip.write_dotty_clip(sources[name], amplitude)
        for name, source, format_name, full_range, frames, dots in CASES:
            case = {"source": sources[source], "format": format_name, "threads": 2}
            if full_range:
                case["full"] = 1
            stream = harness.vspipe_ok(case)
            tool_stream = harness.with_full_range(stream) if full_range else stream
            expected = tool_figures(tool_stream, frames)

            clip = clip_source.test_clip(sources[source], format_name, full_range=full_range)
            measured = core.veltrane.Measure(clip, **({"frames": frames} if frames else {}))
            figures = [plugin_figures(measured.get_frame(n).props) for n in range(measured.num_frames)]
            results.check(f"{name}: the tool's figures", figures[0] == expected, f"{figures[0]} against {expected}")
            results.check(f"{name}: on every frame", all(f == figures[0] for f in figures))
            results.check(f"{name}: dots found", (figures[0][3] > 0) == dots, f"cap {figures[0][3]}")
            _, source_frames = harness.split_y4m(stream)
            passed = [frame_bytes(measured.get_frame(n)) for n in range(measured.num_frames)]
            results.check(f"{name}: frames untouched", passed == source_frames)

            at_cap = ["--max-change", str(figures[0][3]), "--still", "off", "--threads", "2"]
            _, auto_frames = harness.split_y4m(harness.tool(tool_stream, at_cap))
            capped = core.veltrane.Filter(measured, max_change=figures[0][3])
            got = [frame_bytes(capped.get_frame(n)) for n in range(capped.num_frames)]
            results.check(f"{name}: Filter at the suggested cap", got == auto_frames)
    results.finish()


if __name__ == "__main__":
    main()
