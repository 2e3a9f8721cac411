"""Formats the logs of bench/run.sh as the markdown tables of bench/RESULTS.md."""
import os
import platform
import re
import sys


def parse(path):
    stages, facts = {}, {}
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "stage":
            stages[words[1]] = (float(words[3]), float(words[5]))
        elif words[0] == "input":
            facts.update(dict(zip(words[2::2], words[3::2])))
        elif len(words) >= 2:
            facts.update(dict(zip(words[0::2], words[1::2])))
    return stages, facts


def query_pairs(work, shape, count):
    path = os.path.join(work, f"{shape}_{count}_query_pairs.log")
    if not os.path.exists(path):
        return None
    words = open(path).read().split()
    values = dict(zip(words[1::2], words[2::2]))
    return float(values["total_seconds"]), int(values["pairs"])


def main():
    work = sys.argv[1]
    print(f"Machine: {platform.machine()}, {os.cpu_count()} logical CPUs, "
          f"{platform.platform()}; single-threaded runs.\n")
    print("| input | road | stage | seconds | peak MB |")
    print("|---|---|---|---|---|")
    summaries = []
    for name in sorted(os.listdir(work)):
        match = re.fullmatch(r"(\w+?)_(\d+)_(euclidean|graph-distance|graph-road)\.log", name)
        if not match:
            continue
        shape, count, road = match.groups()
        stages, facts = parse(os.path.join(work, name))
        for stage, (seconds, peak) in stages.items():
            print(f"| {shape} {count} | {road} | {stage} | {seconds:.3f} | {peak:.0f} |")
        summaries.append((shape, count, road, stages, facts))
    print("\n| input | road | edges | whole run s | peak MB | neighbourhood graph s | "
          "query_pairs s | graph / query_pairs | run / query_pairs | graph bytes per edge |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for shape, count, road, stages, facts in summaries:
        reference = query_pairs(work, shape, count)
        total = float(facts.get("total_seconds", "nan"))
        # Each stage's peak is measured from that stage's start, so the run's is the largest.
        peak = max(stage_peak for _, stage_peak in stages.values())
        graph = stages.get("neighbourhood_graph", (float("nan"), 0))[0]
        edges = int(facts.get("edges", 0))
        graph_bytes = facts.get("graph_bytes")
        per_edge = f"{int(graph_bytes) / edges:.1f}" if graph_bytes and edges else "-"
        if reference:
            ratio_graph = f"{graph / reference[0]:.2f}" if road != "graph-road" else "-"
            ratio_run = f"{total / reference[0]:.2f}"
            ref = f"{reference[0]:.3f}"
        else:
            ratio_graph = ratio_run = ref = "-"
        print(f"| {shape} {count} | {road} | {edges or '-'} | {total:.2f} | {peak:.0f} | "
              f"{graph:.3f} | {ref} | {ratio_graph} | {ratio_run} | {per_edge} |")


if __name__ == "__main__":
    main()
