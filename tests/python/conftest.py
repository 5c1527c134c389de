# Shared fixtures of the Python module's tests: the tools from the build tree and tiny sources.
import os
import subprocess

import numpy as np
import pytest

import morrow

WARP = os.environ.get("MORROW_WARP", "morrow-warp")
SCENE = os.environ.get("MORROW_SCENE", "morrow-scene")


def run_tool(*args, check=True):
    """Runs a tool; returns the completed process (its output as text)."""
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (args, done.returncode, done.stderr))
    return done


def tool_knows(option):
    return option in run_tool(WARP, "--help").stdout


def write_pfm(path, values):
    """A one-channel PFM of an H x W array (top row first), little-endian floats."""
    values = np.asarray(values, dtype="<f4")
    with open(path, "wb") as f:
        f.write(b"Pf\n%d %d\n-1\n" % (values.shape[1], values.shape[0]))
        f.write(values[::-1].tobytes())


def odd_arrays(width=23, height=17):
    """An asymmetric scene of an odd size: seeded colours, a near box on a tilted far plane, a
    few unknown depths. Shows flipped rows, swapped channels and shifted columns at once."""
    rng = np.random.default_rng(7)
    colour = rng.integers(0, 256, (height, width, 3), dtype=np.uint8)
    colour[:, :, 0] = np.arange(width, dtype=np.uint8)[None, :] * 9
    depth = (4.0 + 0.05 * np.arange(height)[:, None] + 0.02 * np.arange(width)[None, :])
    depth = depth.astype(np.float32)
    depth[4:10, 5:12] = 2.0
    depth[1, 2] = 0.0
    depth[12, 20] = np.nan
    return colour, depth


INTRINSICS = (21.0, 19.0, 11.5, 7.0)


@pytest.fixture(scope="session")
def rgbd_files(tmp_path_factory):
    """odd_arrays written as a colour PNG and a PFM depth map: (colour, depth, png, pfm)."""
    folder = tmp_path_factory.mktemp("rgbd")
    colour, depth = odd_arrays()
    png, pfm = folder / "c.png", folder / "c.pfm"
    morrow.write_image(str(png), colour)
    write_pfm(pfm, depth)
    return colour, depth, png, pfm


@pytest.fixture(scope="session")
def data_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("data") / "scene.dat"
    run_tool(SCENE, "-o", path)
    return path
