#!/usr/bin/env python3
"""Alternated rounds of `tazu-bots --compare --floor`: each round runs the
plain-UDP floor, the bare relay and the server one after the other, so a
change in the machine's load falls on all three alike; the table shows the
median of each figure over the rounds, with the machine's load average
before and after and its core count.

    tools/bots/compare_rounds.py BUILD_DIR [--rounds N] [--bots N] [--rate HZ]
                                 [--duration S] [--mode walk|drive] [--json-out FILE]

In drive mode only the server runs (the floor and the bare relay have no
cars), so its rows are the server's alone.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run_round(tool, args):
    command = [tool, "--compare", "--bots", str(args.bots), "--rate", str(args.rate), "--duration",
               str(args.duration), "--quiet", "--json"]
    if args.mode == "drive":
        command += ["--mode", "drive"]
    else:
        command.append("--floor")
    done = subprocess.run(command, capture_output=True, text=True, timeout=900)
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    if not lines:
        raise RuntimeError("no result from %s: %s" % (" ".join(command), done.stderr[-500:]))
    return json.loads(lines[-1])


def figure(row, key, sub=None):
    value = row.get(key)
    if sub is not None:
        value = value.get(sub) if isinstance(value, dict) else None
    return value


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=1):
    return "-" if value is None else ("%." + str(digits) + "f") % value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--bots", type=int, default=100)
    parser.add_argument("--rate", type=int, default=30)
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--mode", choices=("walk", "drive"), default="walk")
    parser.add_argument("--json-out")
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "tazu-bots")
    rounds = []
    loads = [load_average()]
    for n in range(args.rounds):
        result = run_round(tool, args)
        rounds.append(result)
        loads.append(load_average())
        cpus = " / ".join(fmt(r.get("cpu_percent")) for r in result["rows"])
        print("round %d: CPU %% %s (load %.1f)" % (n + 1, cpus, loads[-1]), file=sys.stderr)
    targets = [row["target"] for row in rounds[0]["rows"]]
    print("%d rounds, %d bots x %d Hz, %s; %d cores, load average %.1f to %.1f (median %.1f)" % (
        args.rounds, args.bots, args.rate, args.mode, rounds[0].get("cores", os.cpu_count()), min(loads), max(loads),
        statistics.median(loads)))
    print()
    print("| target | CPU % of one core | ns per relay | relays/s | relay p50 / p99 ms | tick p99 ms (CPU p99) "
          "| gaps | disconnects |")
    print("|---|---|---|---|---|---|---|---|")
    for i, target in enumerate(targets):
        rows = [r["rows"][i] for r in rounds]
        cpu = median([figure(r, "cpu_percent") for r in rows])
        relays = median([figure(r, "relays_per_s") for r in rows])
        ns = median([figure(r, "cpu_percent") / 100.0 * 1e9 / figure(r, "relays_per_s")
                     if figure(r, "relays_per_s") else None for r in rows])
        print("| %s | %s | %s | %s | %s / %s | %s (%s) | %s | %s |" % (
            target, fmt(cpu), fmt(ns, 0), fmt(relays, 0),
            fmt(median([figure(r, "relay_ms", "p50") for r in rows]), 2),
            fmt(median([figure(r, "relay_ms", "p99") for r in rows]), 2),
            fmt(median([figure(r, "tick_ms", "p99") for r in rows]), 2),
            fmt(median([figure(r, "tick_cpu_ms", "p99") for r in rows]), 2),
            fmt(median([figure(r, "relay_gaps") for r in rows]), 0),
            fmt(median([figure(r, "disconnects") for r in rows]), 0)))
    if len(targets) >= 2 and args.mode != "drive":
        ratios = []
        for r in rounds:
            bare, server = r["rows"][-2], r["rows"][-1]
            if bare.get("cpu_percent"):
                ratios.append(server["cpu_percent"] / bare["cpu_percent"])
        print()
        print("server / bare relay CPU, per round: %s; median x%.2f" % (
            ", ".join("x%.2f" % x for x in ratios), statistics.median(ratios)))
    if args.json_out:
        with open(args.json_out, "w") as out:
            json.dump({"rounds": rounds, "loads": loads}, out, indent=1)


if __name__ == "__main__":
    main()
