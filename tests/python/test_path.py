# Camera paths: the pose trace read the same by morrow-warp --path and the module, every frame
# the bytes of its single move, and the X,Y,Z,Yaw,Pitch,Roll axes as documented.
import math
import os
import shutil
import subprocess

import numpy as np
import pytest

import morrow
from conftest import INTRINSICS, SCENE, WARP, run_tool, tool_knows


def write_trace(path, header, rows):
    path.write_text(header + "\n" + "".join(",".join("%.17g" % v for v in r) + "\n"
                                            for r in rows))
    return path


def seed_flags():
    return ["--raster", "seed"] if tool_knows("--raster") else []


def test_a_path_of_100_poses_in_one_process(tmp_path, rgbd_files):
    colour, depth, png, pfm = rgbd_files
    rows = [(0.0, 3 * math.sin(i / 9), 0.0, 0.2 * math.cos(i / 7), 0.1 * math.sin(i / 5),
             -0.02 * i) for i in range(100)]
    trace = write_trace(tmp_path / "poses.csv", "rx,ry,rz,px,py,pz", rows)
    done = run_tool(WARP, png, "--depth", pfm, "--intrinsics", *INTRINSICS, "--path", trace,
                    *seed_flags(), "-o", tmp_path / "frames/%05d.png")
    assert "Wrote 100 of 100 frames" in done.stdout
    source = morrow.Source.from_arrays(colour, depth, intrinsics=INTRINSICS)
    cameras = source.path(trace)
    assert len(cameras) == 100
    for i, camera in enumerate(cameras):
        source.render(camera, raster="seed").save(str(tmp_path / "module.png"))
        frame = (tmp_path / ("frames/%05d.png" % i)).read_bytes()
        assert (tmp_path / "module.png").read_bytes() == frame, "frame %d" % i
    # A frame of the path is the single move of its numbers.
    run_tool(WARP, png, "--depth", pfm, "--intrinsics", *INTRINSICS, "--free", *rows[37],
             *seed_flags(), "-o", tmp_path / "single.png")
    assert (tmp_path / "single.png").read_bytes() == (tmp_path / "frames/00037.png").read_bytes()


def test_a_path_of_two_views_is_synthesized_frame_by_frame(tmp_path):
    folder = tmp_path / "pair"
    run_tool(SCENE, "--size", 33, 25, "--stereo", folder)
    trace = write_trace(tmp_path / "p.csv", "rx,ry,rz,px,py,pz",
                        [(0, 2 * i, 0, 0.05 * i, 0, 0) for i in range(5)])
    run_tool(WARP, folder, "--path", trace, "-o", tmp_path / "f%d.png")
    source = morrow.Source.open(folder)
    for i, camera in enumerate(source.path(trace)):
        source.render(camera).save(str(tmp_path / "m.png"))
        assert (tmp_path / "m.png").read_bytes() == (tmp_path / ("f%d.png" % i)).read_bytes()


def test_x_y_z_layout_maps_onto_the_camera_axes(tmp_path, data_file):
    source = morrow.Source.open(data_file)
    # Position: X forward, Y left, Z up is the centre (-Y, Z, X); without turns it is exactly
    # the free move there.
    trace = write_trace(tmp_path / "xyz.csv", "X,Y,Z,Yaw,Pitch,Roll",
                        [(30, -10, 20, 0, 0, 0), (0, 0, 0, 90, 0, 0), (0, 0, 0, 0, 90, 0),
                         (0, 0, 0, 0, 0, 90)])
    moved, yaw, pitch, roll = source.path(trace)
    free = source.camera(free=(0, 0, 0, 10, 20, 30))
    assert np.array_equal(moved.cop, free.cop) and np.array_equal(moved.P, free.P)
    # Turns: the camera's axes (right, up, forward) in the source camera's frame.
    base = np.linalg.inv(source.view_camera().P)
    for camera, axis, expected in [(yaw, 2, (-1, 0, 0)),    # a positive yaw turns left
                                   (pitch, 2, (0, -1, 0)),  # a positive pitch looks down
                                   (roll, 0, (0, -1, 0))]:  # a positive roll lowers the right
        turned = camera.P @ base @ np.eye(3)[axis]
        assert np.allclose(turned, expected, atol=1e-12)


BAD_TRACES = [
    ("a,b,c,d,e,f\n1,2,3,4,5,6\n", "line 1: the header"),
    ("rx,ry,rz,px,py,pz\n1,2,3,4,5\n", "line 2: 5 fields"),
    ("rx,ry,rz,px,py,pz\n1,2,3,4,5,nan\n", "line 2: \"nan\" is not a finite number"),
    ("rx,ry,rz,px,py,pz\n# only a comment\n", "no pose"),
    ("", "empty"),
]


@pytest.mark.parametrize("text,message", BAD_TRACES)
def test_bad_traces_name_the_line(tmp_path, data_file, text, message):
    trace = tmp_path / "bad.csv"
    trace.write_text(text)
    with pytest.raises(morrow.Error, match=message):
        morrow.Source.open(data_file).path(trace)
    done = run_tool(WARP, data_file, "--path", trace, "-o", tmp_path / "%d.png", check=False)
    assert done.returncode == 2 and message in done.stderr


def test_path_command_line_errors(tmp_path, data_file):
    trace = write_trace(tmp_path / "p.csv", "rx,ry,rz,px,py,pz", [(0,) * 6])
    for args, text in [(["-o", tmp_path / "x.png"], "one number field"),
                       (["--free", *"000000", "-o", tmp_path / "%d.png"], "leave out"),
                       ([], "needs -o")]:
        done = run_tool(WARP, data_file, "--path", trace, *args, check=False)
        assert done.returncode == 1 and text in done.stderr


def test_video_through_ffmpeg(tmp_path, data_file):
    trace = write_trace(tmp_path / "p.csv", "rx,ry,rz,px,py,pz",
                        [(0, i, 0, 2 * i, 0, 0) for i in range(6)])
    # Without the program on PATH: a clear message, nothing written.
    done = subprocess.run([WARP, str(data_file), "--path", str(trace), "--video",
                           str(tmp_path / "none.mp4")], capture_output=True, text=True,
                          env={**os.environ, "PATH": str(tmp_path)})
    assert done.returncode == 1 and "needs the ffmpeg program" in done.stderr
    assert not (tmp_path / "none.mp4").exists()
    if not shutil.which("ffmpeg"):
        pytest.skip("ffmpeg is not installed")
    done = run_tool(WARP, data_file, "--path", trace, "--video", tmp_path / "walk.mp4",
                    "-o", tmp_path / "f%d.png")
    assert "Wrote 6 of 6 frames" in done.stdout and (tmp_path / "walk.mp4").stat().st_size > 0
    probe = shutil.which("ffprobe")
    if probe:
        frames = run_tool(probe, "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                          tmp_path / "walk.mp4").stdout.strip()
        assert frames == "6"
