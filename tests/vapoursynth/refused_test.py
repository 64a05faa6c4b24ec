"""Clips and arguments the plug-in does not take: vspipe stops with a VapourSynth error that names
the format (or the argument) and what to do, and exits non-zero; never a crash, never a clip."""
import os
import subprocess

import harness

PROLOGUE = """import os
import vapoursynth as vs
core = vs.core
core.std.LoadPlugin(os.environ["VELTRANE_VS_PLUGIN"])
def blank(format=vs.YUV420P8, width=64, height=48, length=4):
    return core.std.BlankClip(format=format, width=width, height=height, length=length)
"""

# name, the script's clip expression, words the error must hold.
CASES = [
    ("RGB", "core.veltrane.Filter(blank(vs.RGB24))",
     ["veltrane.Filter: RGB24 is not taken", "GRAY and YUV", "core.resize.Bicubic(clip, format=vs.YUV420P8"]),
    ("RGB of 16 bits", "core.veltrane.Filter(blank(vs.RGB48))", ["RGB48 is not taken", "format=vs.YUV420P16"]),
    ("float YUV", "core.veltrane.Filter(blank(vs.YUV444PS))",
     ["YUV444PS is not taken", "integer samples of 8 to 16 bits", "core.resize.Point(clip, format=vs.YUV444P16)"]),
    ("half float gray", "core.veltrane.Filter(blank(vs.GRAYH))", ["GRAYH is not taken", "format=vs.GRAY16)"]),
    ("32-bit gray", "core.veltrane.Filter(blank(vs.GRAY32))", ["GRAY32 is not taken", "format=vs.GRAY16)"]),
    ("4:1:0", "core.veltrane.Filter(blank(vs.YUV410P8))",
     ["YUV410P8 is not taken", "4:2:0, 4:1:1, 4:2:2 or 4:4:4", "format=vs.YUV444P8"]),
    ("4:4:0", "core.veltrane.Filter(blank(vs.YUV440P8))", ["YUV440P8 is not taken", "format=vs.YUV444P8"]),
    ("HD", "core.veltrane.Filter(blank(width=1920, height=1080))",
     ["the clip is 1920x1080: the filter handles frames up to 720x480",
      "scale it first: core.resize.Bicubic(clip, 720, 406)"]),
    ("NTSC capture", "core.veltrane.Filter(blank(width=720, height=486))",
     ["the clip is 720x486", "crop it first: core.std.CropAbs(clip, 720, 480, left=0, top=4)"]),
    ("one column too wide", "core.veltrane.Filter(blank(vs.GRAY8, width=721, height=480))",
     ["the clip is 721x480", "crop it first"]),
    ("variable format",
     "core.veltrane.Filter(core.std.Splice([blank(), blank(vs.YUV444P8)], mismatch=True))",
     ["the clip's format varies from frame to frame", "core.resize.Point(clip, format=vs.YUV420P8)"]),
    ("variable size",
     "core.veltrane.Filter(core.std.Splice([blank(), blank(width=32)], mismatch=True))",
     ["the clip's frame size varies from frame to frame", "core.resize.Bicubic(clip, 720, 480)"]),
    ("th2d above 100", "core.veltrane.Filter(blank(), th2d=101)",
     ["veltrane.Filter: th2d takes a whole number from 0 to 100, not 101"]),
    ("th3d below 0", "core.veltrane.Filter(blank(), th3d=-1)", ["th3d takes a whole number from 0 to 100, not -1"]),
    ("max_change too large", "core.veltrane.Filter(blank(), max_change=65536)",
     ["max_change takes a whole number of levels (of 8-bit video) from 0 to 65535, not 65536"]),
    ("max_change below 0", "core.veltrane.Filter(blank(), max_change=-2)", ["max_change", "not -2"]),
    ("th2d not a number", "core.veltrane.Filter(blank(), th2d='high')", ["th2d"]),
    ("Measure of RGB", "core.veltrane.Measure(blank(vs.RGB24))", ["veltrane.Measure: RGB24 is not taken"]),
    ("Measure of HD", "core.veltrane.Measure(blank(width=1280, height=720))", ["veltrane.Measure: the clip is 1280x720"]),
    ("Measure of a variable format",
     "core.veltrane.Measure(core.std.Splice([blank(), blank(vs.GRAY8)], mismatch=True))",
     ["veltrane.Measure: the clip's format varies"]),
    ("Measure of 3 frames", "core.veltrane.Measure(blank(), frames=3)",
     ["veltrane.Measure: frames takes a whole number from 4 to 1000, not 3"]),
    ("Measure of 1001 frames", "core.veltrane.Measure(blank(), frames=1001)", ["from 4 to 1000, not 1001"]),
]


def main():
    results = harness.Results()
    with harness.scratch_folder() as folder:
        for name, expression, words in CASES:
            script = os.path.join(folder, "refused.vpy")
            with open(script, "w") as f:
                f.write(PROLOGUE + f"{expression}.set_output()\n")
            run = subprocess.run([harness.VSPIPE, "-c", "y4m", script, "-"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            message = run.stderr.decode(errors="replace")
            results.check(f"{name}: exit status", run.returncode > 0, f"{run.returncode}")
            results.check(f"{name}: no frames", run.stdout == b"", f"{len(run.stdout)} bytes written")
            missing = [w for w in words if w not in message]
            results.check(f"{name}: message", not missing, f"{missing} not in {message!r}")
    results.finish()


if __name__ == "__main__":
    main()
