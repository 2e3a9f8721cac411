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
            stages[words[1]] = (float(words[3]), float(words[5]))
        elif words[0] == "whole_run":
            facts["whole_seconds"] = float(words[2])
            facts["whole_peak_mb"] = int(words[4]) * 1024 / 1e6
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
