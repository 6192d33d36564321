#!/usr/bin/env python3
"""Runs `tazu-bots --compare --floor` over 25, 50 and 100 bots at 10, 20 and
30 Hz, all in view and spread, and prints the side-by-side table of
docs/performance.md (one run per cell): the plain-UDP floor, the bare relay
and the server.

    tools/bots/performance_table.py BUILD_DIR [--duration S] [--json-out FILE]
"""
import argparse
import json
import os
import subprocess
import sys


def run(bots_tool, bots, rate, spread, duration):
    command = [bots_tool, "--compare", "--floor", "--bots", str(bots), "--rate", str(rate), "--duration", str(duration),
               "--quiet", "--json"]
    if spread:
        command.append("--spread")
    done = subprocess.run(command, capture_output=True, text=True, timeout=600)
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    if not lines:
        raise RuntimeError("no result from %s: %s" % (" ".join(command), done.stderr[-500:]))
    return json.loads(lines[-1])


def cell(row, key, sub=None, digits=1):
    value = row.get(key)
    if sub is not None and isinstance(value, dict):
        value = value.get(sub)
    if value is None:
        return "-"
    return ("%." + str(digits) + "f") % value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--json-out")
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "tazu-bots")
    results = []
    print("| view | bots | Hz | relays/s bare / server | CPU % floor / bare / server (x bare) | RSS MiB bare / server | "
          "relay p50 ms floor / bare / server | relay p99 ms floor / bare / server | "
          "tick p50 / p99 ms (CPU p50 / p99) | server gaps | disconnects |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for spread in (False, True):
        for bots in (25, 50, 100):
            for rate in (10, 20, 30):
                result = run(tool, bots, rate, spread, args.duration)
                results.append(result)
                floor, bare, server = result["rows"]
                ratio = result["ratios"]["cpu"]
                print("| %s | %d | %d | %.0f / %.0f | %s / %s / %s (x%.2f) | %.1f / %.1f | %s / %s / %s | "
                      "%s / %s / %s | %s / %s (%s / %s) | %d | %d / %d |" % (
                          "spread" if spread else "in view", bots, rate, bare["relays_per_s"],
                          server["relays_per_s"], cell(floor, "cpu_percent"), cell(bare, "cpu_percent"),
                          cell(server, "cpu_percent"), ratio,
                          bare.get("rss_kib", 0) / 1024.0, server.get("rss_kib", 0) / 1024.0,
                          cell(floor, "relay_ms", "p50", 2), cell(bare, "relay_ms", "p50", 2),
                          cell(server, "relay_ms", "p50", 2), cell(floor, "relay_ms", "p99", 2),
                          cell(bare, "relay_ms", "p99", 2), cell(server, "relay_ms", "p99", 2),
                          cell(server, "tick_ms", "p50", 2), cell(server, "tick_ms", "p99", 2),
                          cell(server, "tick_cpu_ms", "p50", 2), cell(server, "tick_cpu_ms", "p99", 2),
                          server["relay_gaps"], bare["disconnects"], server["disconnects"]))
                sys.stdout.flush()
    if args.json_out:
        with open(args.json_out, "w") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
