#!/usr/bin/env python3
"""Draws the query tool's performance figures from the benchmark's JSON.

    python3 docs/plot_performance.py build/release/bench-tool-data/bench-tool.json

writes docs/performance-throughput.png (queries per second of zolvek against
the exact floor, the write limit and the general-purpose peers that were
installed) and docs/performance-scaling.png (zolvek over threads against
linear scaling and the write limit). Needs Debian's python3-matplotlib.
"""
import json
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def best(program):
    return max(program["rates"])


def main(path):
    figures = json.loads(pathlib.Path(path).read_text())
    programs = figures["programs"]
    out = pathlib.Path(__file__).resolve().parent
    note = f'{figures["queries"] // 1_000_000} M queries, file to file, best of {figures["rounds"]} rounds'

    names = [p["name"] for p in programs]
    rates = [best(p) for p in programs]
    colours = ["tab:blue" if p["threads"] > 0 else "tab:gray" for p in programs]
    fig, ax = plt.subplots(figsize=(8, 4.5))
    bars = ax.barh(names, rates, color=colours)
    ax.bar_label(bars, fmt="%.1f", padding=3)
    ax.invert_yaxis()
    ax.set_xlabel("million queries per second")
    ax.set_title(f"zolvek against the exact floor and peers ({note})")
    fig.tight_layout()
    fig.savefig(out / "performance-throughput.png", dpi=110)

    tool = sorted((p for p in programs if p["threads"] > 0), key=lambda p: p["threads"])
    limit = next(best(p) for p in programs if p["name"] == "write-limit")
    threads = [p["threads"] for p in tool]
    one = best(tool[0])
    fig, ax = plt.subplots(figsize=(7, 4.5))
    ax.plot(threads, [best(p) for p in tool], "o-", label="zolvek (best)")
    ax.fill_between(threads, [min(p["rates"]) for p in tool], [best(p) for p in tool], alpha=0.2,
                    label="range of the rounds")
    ax.plot(threads, [min(t * one, limit) for t in threads], "--", color="gray",
            label="threads x one thread, up to the write limit")
    ax.axhline(limit, color="tab:red", linestyle=":", label="write limit")
    ax.set_xlabel("threads (ZOLVEK_THREADS)")
    ax.set_ylabel("million queries per second")
    ax.set_title(f'zolvek over threads ({figures["cores"]} cores, {note})')
    ax.legend()
    fig.tight_layout()
    fig.savefig(out / "performance-scaling.png", dpi=110)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench-tool-data/bench-tool.json")
