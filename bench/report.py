"""Formats the logs of bench/run.sh as the markdown tables of bench/RESULTS.md."""
import os
import platform
import re
import sys

LOG = re.compile(r"(\w+?)_(\d+)_k(\d+)_(euclidean|graph-distance|graph-road|neighbours)_t(\d+)\.log")
ROADS = {"euclidean": 0, "graph-distance": 1, "graph-road": 2, "neighbours": 3}


def parse(path):
    stages, facts = {}, {}
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "stage":
            seconds, peak = float(words[3]), float(words[5])
            if words[1] in stages:
                seconds = min(seconds, stages[words[1]][0])
                peak = max(peak, stages[words[1]][1])
            stages[words[1]] = (seconds, peak)
        elif words[0] == "whole_run":
            seconds, peak = float(words[2]), int(words[4]) * 1024 / 1e6
            facts["whole_seconds"] = min(seconds, facts.get("whole_seconds", seconds))
            facts["whole_peak_mb"] = max(peak, facts.get("whole_peak_mb", peak))
        elif words[0] == "input":
            facts.update(dict(zip(words[2::2], words[3::2])))
        elif len(words) >= 2 and len(words) % 2 == 0:
            facts.update(dict(zip(words[0::2], words[1::2])))
    return stages, facts


def query_pairs(work, shape, count, neighbours):
    path = os.path.join(work, f"{shape}_{count}_k{neighbours}_query_pairs.log")
    if not os.path.exists(path):
        return None
    words = open(path).read().split()
    values = dict(zip(words[1::2], words[2::2]))
    return float(values["total_seconds"]), int(values["pairs"])


def ratio(value, reference):
    return f"{value / reference:.2f}" if reference else "-"


def find(runs, shape, count, k, road, threads):
    for (s, c, kk, _, t), r, stages, facts in runs:
        if (s, c, kk, r, -t) == (shape, count, k, road, threads):
            return stages, facts
    return None


# The goals of the torus rows at 60 neighbours: (what, road, threads, measure, bound).
GOALS = [
    ("Euclidean whole run, all cores", "euclidean", "all", "ratio", 0.5),
    ("`-g 1` whole run, all cores", "graph-distance", "all", "ratio", 1.0),
    ("Euclidean peak MB, all cores", "euclidean", "all", "peak", 500),
    ("`-g 1` peak MB, all cores", "graph-distance", "all", "peak", 1000),
    ("Euclidean whole run, one thread", "euclidean", 1, "ratio", 2.0),
    ("`-g 1` whole run, one thread", "graph-distance", 1, "ratio", 3.0),
    ("neighbour stage alone, all cores", "neighbours", "all", "stage", 0.15),
]
LARGE_GOALS = [
    ("10^7 Euclidean peak MB", "euclidean", "peak", 5000),
    ("10^7 `-g 1` peak MB", "graph-distance", "peak", 10000),
    ("10^7 / 10^6 Euclidean time", "euclidean", "growth", 11),
    ("10^7 / 10^6 `-g 1` time", "graph-distance", "growth", 11),
]


def goal_row(what, measured, bound):
    verdict = "met" if measured <= bound else f"missed by {measured / bound - 1:.1%}"
    shown = f"{measured:.0f}" if bound >= 100 else f"{measured:.2f}"
    return f"| {what} | {shown} | ≤ {bound} | {verdict} |"


def print_goals(runs, work):
    all_cores = os.cpu_count()
    reference = query_pairs(work, "torus", 1000000, 60)
    if not reference:
        return
    print(f"## Goals on the torus, 60 neighbours (query_pairs {reference[0]:.2f} s)\n")
    print("| goal | measured | bound | |")
    print("|---|---|---|---|")
    for what, road, threads, measure, bound in GOALS:
        run = find(runs, "torus", 1000000, 60, road, all_cores if threads == "all" else threads)
        if not run:
            continue
        stages, facts = run
        if measure == "ratio":
            value = facts["whole_seconds"] / reference[0]
        elif measure == "peak":
            value = facts["whole_peak_mb"]
        else:
            value = stages["neighbour_search"][0] / reference[0]
        print(goal_row(what, value, bound))
    for what, road, measure, bound in LARGE_GOALS:
        large = find(runs, "torus", 10000000, 60, road, all_cores)
        small = find(runs, "torus", 1000000, 60, road, all_cores)
        if not large or not small:
            continue
        if measure == "peak":
            value = large[1]["whole_peak_mb"]
        else:
            value = large[1]["whole_seconds"] / small[1]["whole_seconds"]
        print(goal_row(what, value, bound))
    print()


def main():
    work = sys.argv[1]
    print(f"Machine: {platform.machine()}, {os.cpu_count()} logical CPUs, {platform.platform()}.\n")
    runs = []
    for name in os.listdir(work):
        match = LOG.fullmatch(name)
        if match:
            shape, count, k, road, threads = match.groups()
            stages, facts = parse(os.path.join(work, name))
            runs.append(((shape, int(count), int(k), ROADS[road], -int(threads)), road, stages, facts))
    runs.sort(key=lambda run: run[0])
    print_goals(runs, work)

    print("## Whole runs against query_pairs\n")
    print("The binary's whole run (reading to both writers) and its peak resident memory; the "
          "sequential part is the subsampling stage (landmark draws and their ball searches).\n")
    print("| input | neighbours | road | threads | whole run s | peak MB | run / query_pairs | "
          "subsampling s | subsampling share | complex s |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for (shape, count, k, _, threads), road, stages, facts in runs:
        if road == "neighbours":
            continue
        reference = query_pairs(work, shape, count, k)
        whole = facts.get("whole_seconds", float("nan"))
        sub = stages.get("subsampling", (float("nan"), 0))[0]
        complex_s = stages.get("complex", (float("nan"), 0))[0]
        stage_sum = float(facts.get("total_seconds", "nan"))
        print(f"| {shape} {count} | {k} | {road} | {-threads} | {whole:.2f} | "
              f"{facts.get('whole_peak_mb', float('nan')):.0f} | "
              f"{ratio(whole, reference[0] if reference else None)} | {sub:.2f} | "
              f"{sub / stage_sum:.0%} | {complex_s:.2f} |")

    print("\n## The neighbour stage alone against query_pairs\n")
    print("The whole neighbourhood graph (kd-tree, join, adjacency), as `query_pairs` makes "
          "its pair list; `query_pairs` is scipy's, single-threaded, tree build included.\n")
    print("| input | neighbours | threads | neighbour stage s | peak MB | edges | query_pairs s | "
          "query_pairs pairs | stage / query_pairs |")
    print("|---|---|---|---|---|---|---|---|---|")
    for (shape, count, k, _, threads), road, stages, facts in runs:
        if road != "neighbours":
            continue
        reference = query_pairs(work, shape, count, k)
        seconds, peak = stages["neighbour_search"]
        ref_s = f"{reference[0]:.3f}" if reference else "-"
        ref_pairs = reference[1] if reference else "-"
        print(f"| {shape} {count} | {k} | {-threads} | {seconds:.3f} | {peak:.0f} | "
              f"{facts.get('edges', '-')} | {ref_s} | {ref_pairs} | "
              f"{ratio(seconds, reference[0] if reference else None)} |")

    print("\n## Every stage\n")
    print("Each stage's peak is the largest resident set during it.\n")
    print("| input | neighbours | road | threads | stage | seconds | peak MB |")
    print("|---|---|---|---|---|---|---|")
    for (shape, count, k, _, threads), road, stages, facts in runs:
        for stage, (seconds, peak) in stages.items():
            print(f"| {shape} {count} | {k} | {road} | {-threads} | {stage} | {seconds:.3f} | "
                  f"{peak:.0f} |")


if __name__ == "__main__":
    main()
