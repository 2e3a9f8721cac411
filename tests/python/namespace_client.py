"""The client of test_dask_namespaces.py, run inside the scheduler's network namespace:
corvane.dask on the cluster at `address` for the points of a .npy file, the complex's files
written at `prefix`. With a `cut` command, it is run after the second round of decisions.
Prints the workers' addresses first, and a line when it cuts; a failure of the call is
printed and ends with status 1.

    python3 namespace_client.py ADDRESS POINTS.npy PREFIX ARGUMENTS_JSON [CUT COMMAND...]
"""

import json
import subprocess
import sys

import dask.array as da
import numpy as np
from distributed import Client

import corvane.dask


def main():
    address, points_path, prefix, arguments = sys.argv[1:5]
    cut = sys.argv[5:]
    points = np.load(points_path)
    arguments = json.loads(arguments)

    def on_round(number):
        if cut and number == 2:
            subprocess.run(cut, check=True)
            print("cut after round 2", flush=True)

    with Client(address, timeout="30s") as client:
        client.wait_for_workers(4, timeout=60)
        print(" ".join(sorted(client.scheduler_info()["workers"])), flush=True)
        try:
            spread = corvane.dask.induced_complex(
                da.from_array(points, chunks=(1000, points.shape[1])), client=client,
                _on_round=on_round, **arguments)
        except Exception as error:  # the test reads the message
            print(f"failed: {type(error).__name__}: {error}", flush=True)
            return 1
        spread.write(prefix)
    return 0


if __name__ == "__main__":
    sys.exit(main())
