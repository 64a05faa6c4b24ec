"""core.veltrane.Info against the tool's --info and --version: the plug-in runs the kernels and the
engine the tool runs on this machine, so it gives the tool's bits at the tool's speed."""
import os
import subprocess

import vapoursynth as vs

import harness

core = vs.core
core.std.LoadPlugin(os.environ["VELTRANE_VS_PLUGIN"])


def main():
    results = harness.Results()
    info = core.veltrane.Info()
    lines = subprocess.run([harness.TOOL, "--info"], stdout=subprocess.PIPE, check=True).stdout.decode().splitlines()
    tool = dict(line.split(": ", 1) for line in lines if line.startswith(("kernels: ", "engine: ")))
    version = subprocess.run([harness.TOOL, "--version"], stdout=subprocess.PIPE, check=True).stdout.decode()
    results.check("kernels", info.get("kernels") == tool["kernels"], f"{info} against {tool}")
    results.check("engine", info.get("engine") == tool["engine"], f"{info} against {tool}")
    results.check("version", f"veltrane {info.get('version')}" in version, f"{info} against {version!r}")
    plugin = next(p for p in core.plugins() if p.namespace == "veltrane")
    results.check("functions", sorted(f.name for f in plugin.functions()) == ["Filter", "Info", "Measure"])
    results.finish()


if __name__ == "__main__":
    main()
