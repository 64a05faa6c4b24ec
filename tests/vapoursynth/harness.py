"""What the tests of the VapourSynth plug-in share: the programs under test (from the environment
ctest gives them), vspipe runs of clip.vpy, the tool run on the same clip, YUV4MPEG2 split into frames.
"""
import os
import subprocess
import sys
import tempfile

VSPIPE = os.environ["VELTRANE_VSPIPE"]
TOOL = os.environ["VELTRANE_TOOL"]
HERE = os.path.dirname(os.path.abspath(__file__))
CLIP_SCRIPT = os.path.join(HERE, "clip.vpy")


def demo_clip(folder):
    """The tool's demonstration clip (720x480, 8-bit 4:2:0, dots on still detail and moving content)."""
    subprocess.run([TOOL, "--demo", folder], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.join(folder, "demo-in.y4m")


def vspipe(case, container="y4m", extra=()):
    """vspipe's run of clip.vpy for the case (a dict of the script's arguments): the completed process,
    standard output as bytes."""
    command = [VSPIPE]
    if container:
        command += ["-c", container]
    for name, value in case.items():
        command += ["-a", f"{name}={value}"]
    command += list(extra) + [CLIP_SCRIPT, "-"]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def vspipe_ok(case, container="y4m", extra=()):
    run = vspipe(case, container, extra)
    if run.returncode != 0:
        raise AssertionError(f"vspipe failed for {case} {list(extra)}: {run.stderr.decode(errors='replace')}")
    return run.stdout


def tool_run(stream, options):
    """The tool's output for a YUV4MPEG2 stream on standard input, and what it said on standard error."""
    run = subprocess.run([TOOL, "--quiet"] + list(options), input=stream, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise AssertionError(f"veltrane {options} failed: {run.stderr.decode(errors='replace')}")
    return run.stdout, run.stderr.decode()


def tool(stream, options):
    return tool_run(stream, options)[0]


def split_y4m(stream):
    """The header line and each frame's bytes (its FRAME line left out)."""
    end = stream.index(b"\n")
    header = stream[:end].decode()
    words = header.split()
    width = int(next(w[1:] for w in words if w.startswith("W")))
    height = int(next(w[1:] for w in words if w.startswith("H")))
    colour = next((w[1:] for w in words if w.startswith("C")), "420jpeg")
    depth = 8
    for marker in ("p16", "p12", "p10", "mono16", "mono12", "mono10"):
        if colour.endswith(marker):
            depth = int(marker[-2:])
    sample = 2 if depth > 8 else 1
    if colour.startswith("mono"):
        chroma = 0
    elif colour.startswith("444"):
        chroma = 2 * width * height
    elif colour.startswith("422"):
        chroma = 2 * ((width + 1) // 2) * height
    elif colour.startswith("411"):
        chroma = 2 * ((width + 3) // 4) * height
    else:
        chroma = 2 * ((width + 1) // 2) * ((height + 1) // 2)
    frame_bytes = (width * height + chroma) * sample
    frames = []
    at = end + 1
    while at < len(stream):
        at = stream.index(b"\n", at) + 1
        frames.append(stream[at:at + frame_bytes])
        at += frame_bytes
    return header, frames


def with_full_range(stream):
    """The stream with its header saying XCOLORRANGE=FULL, as the tool reads full-range input."""
    end = stream.index(b"\n")
    return stream[:end] + b" XCOLORRANGE=FULL" + stream[end:]


class Results:
    """Counts the cases checked; prints each failure and the closing line."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, condition, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED {name}{': ' + detail if detail else ''}", flush=True)

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        sys.exit(1 if self.failed else 0)


def scratch_folder():
    return tempfile.TemporaryDirectory(prefix="veltrane-vs-")
