# The clip of one test case, as vspipe runs it: vspipe -a name=value ... clip.vpy
#   source=FILE format=NAME [width=W height=H] [frames=N] [full=1] [smooth=1] [stored_in=NAME] [threads=N]
#   [run=filter|measure] [th2d=N] [th3d=N] [max_change=N] [measure_frames=N]
# Without run, the source clip itself; with run=filter, core.veltrane.Filter of it; with
# run=measure, core.veltrane.Measure of it.
import os
import sys

import vapoursynth as vs

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clip_source  # noqa: E402

core = vs.core
given = {name: value for name, value in globals().items() if isinstance(value, (str, bytes))}
args = {name: (value.decode() if isinstance(value, bytes) else value) for name, value in given.items()}


def number(name):
    return int(args[name]) if name in args else None


if "threads" in args:
    core.num_threads = int(args["threads"])
core.std.LoadPlugin(os.environ["VELTRANE_VS_PLUGIN"])
clip = clip_source.test_clip(args["source"], args["format"], number("width"), number("height"), number("frames"),
                             args.get("full") == "1", args.get("smooth") == "1", args.get("stored_in"))
run = args.get("run")
if run == "filter":
    settings = {name: int(args[name]) for name in ("th2d", "th3d", "max_change") if name in args}
    clip = core.veltrane.Filter(clip, **settings)
elif run == "measure":
    clip = core.veltrane.Measure(clip, **({"frames": int(args["measure_frames"])} if "measure_frames" in args else {}))
clip.set_output()
