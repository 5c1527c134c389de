# The batch: a local Dask cluster of two workers writes the bytes one process writes, reports a
# failed job while the others go on, and a rerun skips what exists.
import os
import subprocess
import sys

import pytest

from conftest import INTRINSICS

pytest.importorskip("distributed")


def batch(*args):
    return subprocess.run([sys.executable, "-m", "morrow.batch", *map(str, args)],
                          capture_output=True, text=True, timeout=300)


@pytest.fixture
def jobs_file(tmp_path, rgbd_files, data_file):
    _, _, png, pfm = rgbd_files
    poses = tmp_path / "walk.csv"
    poses.write_text("rx,ry,rz,px,py,pz\n" + "".join(
        "0,%g,0,%g,0,%g\n" % (i - 6, 0.03 * i, -0.05 * i) for i in range(13)))
    k = " ".join("%g" % v for v in INTRINSICS)
    jobs = tmp_path / "jobs.csv"
    jobs.write_text(
        "name,source,depth,intrinsics,poses,free\n"
        "walk,%s,%s,%s,walk.csv,\n"
        "still,%s,%s,%s,,2 -3 1 0.4 0.2 -0.3\n"
        "data,%s,,,walk.csv,\n"
        "lost,missing.png,missing.pfm,%s,,0 0 0 0 0 0\n"
        % (png, pfm, k, png, pfm, k, data_file, k))
    return jobs


def files(folder):
    return {os.path.relpath(os.path.join(d, f), folder): open(os.path.join(d, f), "rb").read()
            for d, _, names in os.walk(folder) for f in names}


def test_two_workers_write_the_bytes_of_one_process(tmp_path, jobs_file):
    here = batch(jobs_file, "--out", tmp_path / "here", "--in-process")
    cluster = batch(jobs_file, "--out", tmp_path / "cluster", "--workers", 2)
    for done in (here, cluster):
        assert done.returncode == 2, done.stderr
        assert "job lost (line 5) failed: " in done.stderr and "missing.png" in done.stderr
        assert "Wrote 27 frames of 4 jobs" in done.stdout
    one, two = files(tmp_path / "here"), files(tmp_path / "cluster")
    assert len(one) == 27 and one == two
    assert "walk/00012.png" in one and "still.png" in one
    # A rerun skips every output that exists and renders what is missing.
    os.remove(tmp_path / "cluster" / "walk" / "00003.png")
    before = os.stat(tmp_path / "cluster" / "still.png").st_mtime_ns
    again = batch(jobs_file, "--out", tmp_path / "cluster", "--in-process")
    assert "26 outputs exist already" in again.stdout and "Wrote 1 frames" in again.stdout
    assert os.stat(tmp_path / "cluster" / "still.png").st_mtime_ns == before
    assert files(tmp_path / "cluster") == one


def test_bad_jobs_file(tmp_path):
    jobs = tmp_path / "jobs.csv"
    jobs.write_text("source,where\nx.dat,1\n")
    done = batch(jobs, "--out", tmp_path / "out", "--in-process")
    assert done.returncode == 1 and "line 1: the header" in done.stderr
