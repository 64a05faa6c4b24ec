"""core.veltrane.Filter against the tool: for every format the plug-in takes, the clip written by
`vspipe -c y4m` and filtered by `veltrane` with the same settings gives the plug-in's output byte for
byte; the same for frame ranges (vspipe --start/--end), one thread or many, and clips of one and two
frames."""
import concurrent.futures
import json
import os
import re

import harness

# name, format, width and height (None: the whole 720x480), frames (None: all 16), full range,
# the settings as the plug-in takes them, and the format whose frames the samples are stored in
# (clip_source.stored_as; None: the format's own).
CASES = [
    ("gray8", "GRAY8", None, None, None, False, {}, None),
    ("gray10 odd size", "GRAY10", 333, 201, None, False, {}, None),
    ("gray12 thresholds", "GRAY12", None, None, None, False, {"th2d": 30, "th3d": 70}, None),
    ("gray16 capped", "GRAY16", None, None, None, False, {"max_change": 3}, None),
    ("420p8", "YUV420P8", None, None, None, False, {}, None),
    ("420p8 cut", "YUV420P8", 718, 478, None, False, {"th2d": 0, "th3d": 100}, None),
    ("420p8 full range", "YUV420P8", None, None, None, True, {}, None),
    ("420p10 full range", "YUV420P10", None, None, None, True, {"max_change": 2}, None),
    ("420p12", "YUV420P12", 400, 300, None, False, {}, None),
    ("420p16", "YUV420P16", None, None, None, False, {"th2d": 80, "th3d": 20}, None),
    ("411p8", "YUV411P8", 716, 480, None, False, {}, None),
    ("422p8", "YUV422P8", None, None, None, False, {"max_change": 0}, None),
    ("422p10", "YUV422P10", None, None, None, False, {}, None),
    ("422p12 full range", "YUV422P12", None, None, None, True, {}, None),
    ("422p16", "YUV422P16", 64, 32, None, False, {"max_change": 255}, None),
    ("444p8 tiny", "YUV444P8", 35, 17, None, False, {}, None),
    ("444p10", "YUV444P10", None, None, None, False, {"max_change": 1}, None),
    ("444p12", "YUV444P12", None, None, None, False, {}, None),
    ("444p16 full range", "YUV444P16", None, None, None, True, {}, None),
    ("gray8 one pixel", "GRAY8", 1, 1, None, False, {}, None),
    ("gray8 one row", "GRAY8", 720, 1, None, False, {}, None),
    ("gray8 one column", "GRAY8", 1, 480, None, False, {}, None),
    ("444p8 narrow", "YUV444P8", 9, 480, None, False, {}, None),
    ("one frame 420p8", "YUV420P8", None, None, 1, False, {}, None),
    ("one frame gray16", "GRAY16", 17, 3, 1, False, {}, None),
    ("two frames 420p8", "YUV420P8", None, None, 2, False, {}, None),
    ("two frames 444p16 full range", "YUV444P16", None, None, 2, True, {"max_change": 4}, None),
    ("three frames 422p10", "YUV422P10", None, None, 3, False, {}, None),
    # Two bytes can hold more than the depth: samples far above 2^B - 1, which the filter sees as 2^B - 1.
    ("420p10 stored above 1023", "YUV420P16", None, None, None, False, {}, "YUV420P10"),
    ("444p12 stored above 4095, capped", "YUV444P16", None, None, 4, False, {"max_change": 3}, "YUV444P12"),
]

# Frame ranges of the 16-frame clip, as vspipe --start and --end take them.
RANGES = [(0, 0), (3, 9), (15, 15), (14, 15), (0, 1), (7, 7)]

TOOL_THREADS = "3"


def tool_options(settings):
    options = ["--threads", TOOL_THREADS]
    if "th2d" in settings:
        options += ["--th2d", str(settings["th2d"])]
    if "th3d" in settings:
        options += ["--th3d", str(settings["th3d"])]
    # The plug-in's Filter caps only when told to, and has no still-area stage: the tool's plug-in
    # output, or its fixed cap without the stage.
    if "max_change" in settings:
        options += ["--max-change", str(settings["max_change"]), "--still", "off"]
    else:
        options += ["--plugin-output"]
    return options


STATS = re.compile(r"(\d+) of \d+ luma samples replaced")


def run_case(source, folder, case):
    name, format_name, width, height, frames, full_range, settings, stored_in = case
    clip = {"source": source, "format": format_name, "threads": 2}
    if stored_in is not None:
        clip["stored_in"] = stored_in
    if width is not None:
        clip.update(width=width, height=height)
    if frames is not None:
        clip["frames"] = frames
    if full_range:
        clip["full"] = 1
    problems = []
    source_stream = harness.vspipe_ok(clip)
    tool_input = harness.with_full_range(source_stream) if full_range else source_stream
    tool_output, stats = harness.tool_run(tool_input, tool_options(settings) + ["--stats"])
    _, expected = harness.split_y4m(tool_output)
    filtered = dict(clip, run="filter", **settings)
    properties = os.path.join(folder, name.replace(" ", "-") + ".json")
    header, got = harness.split_y4m(harness.vspipe_ok(filtered, extra=["--json", properties]))
    with open(properties) as f:
        replaced = sum(frame["VeltraneReplaced"] for frame in json.load(f))
    counted = STATS.search(stats)
    if not counted or int(counted.group(1)) != replaced:
        problems.append(f"VeltraneReplaced adds up to {replaced}; the tool's --stats: {stats.strip()}")
    _, source_frames = harness.split_y4m(source_stream)
    if len(expected) != len(source_frames):
        problems.append(f"the tool wrote {len(expected)} frames of {len(source_frames)}")
    if got != expected:
        differing = [n for n, (a, b) in enumerate(zip(got, expected)) if a != b]
        problems.append(f"{len(got)} frames, {len(expected)} from the tool; frames differing: {differing[:8]}")
    # A frame alone is its own neighbour, so nothing passes the temporal test; a cap of 0 gives
    # the input back. Elsewhere the clip's dots must have been found, on frames of some size.
    sized = (width or 720) >= 16 and (height or 480) >= 16
    if got == source_frames and sized and frames != 1 and settings.get("max_change") != 0:
        problems.append("the filter changed nothing")
    if frames == 1 and got != source_frames:
        problems.append("a clip of one frame changed")
    if header != source_stream[:source_stream.index(b"\n")].decode():
        problems.append(f"the header became {header}")
    for threads in (1, 8):
        if harness.split_y4m(harness.vspipe_ok(dict(filtered, threads=threads)))[1] != expected:
            problems.append(f"with {threads} threads the output differs")
    if frames is None:
        for start, end in RANGES:
            extra = ["--start", str(start), "--end", str(end)]
            if harness.split_y4m(harness.vspipe_ok(filtered, extra=extra))[1] != expected[start:end + 1]:
                problems.append(f"frames {start}..{end} differ")
    return name, problems


def main():
    results = harness.Results()
    with harness.scratch_folder() as folder:
        source = harness.demo_clip(folder)
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            for name, problems in pool.map(lambda case: run_case(source, folder, case), CASES):
                results.check(name, not problems, "; ".join(problems))
    results.finish()


if __name__ == "__main__":
    main()
