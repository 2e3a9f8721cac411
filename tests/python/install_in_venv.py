"""`pip install .` as a user runs it, offline: a copy of the source tree is installed into a
fresh virtual environment that sees Debian's packages, and the module's suite runs there
against the installed package alone.

    python3 install_in_venv.py SOURCE_DIR PYTEST_ARGUMENTS...
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# Build products and caches of the tree, which the copy leaves behind.
IGNORED = shutil.ignore_patterns(".git", "build*", "node_modules", "out", "dist", "demo-out",
                                 "*.egg-info", "__pycache__")


def copy_tree(source, target):
    shutil.copytree(source, target, ignore=IGNORED)
    modules = source / "viewer" / "node_modules"
    if modules.is_dir():
        (target / "viewer" / "node_modules").symlink_to(modules)


def main():
    source, pytest_arguments = Path(sys.argv[1]).resolve(), sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="corvane-venv-") as scratch:
        scratch = Path(scratch)
        copy_tree(source, scratch / "tree")
        venv = scratch / "venv"
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                       check=True)
        python = str(venv / "bin" / "python")
        environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        environment.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                        "--quiet", str(scratch / "tree")], check=True, env=environment)
        where = subprocess.run([python, "-c", "import corvane; print(corvane.__file__)"],
                               check=True, env=environment, cwd=scratch, capture_output=True,
                               text=True).stdout.strip()
        if not Path(where).is_relative_to(venv):
            sys.exit(f"corvane was imported from {where}, not from the virtual environment")
        # The kernel of the notebook's test is the first python3 on PATH.
        environment["PATH"] = f"{venv / 'bin'}{os.pathsep}{environment.get('PATH', '')}"
        environment["CORVANE_INSTALLED_IN"] = str(venv)
        result = subprocess.run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                                 *pytest_arguments], env=environment,
                                cwd=source / "tests" / "python")
        sys.exit(result.returncode)


if __name__ == "__main__":
    main()
