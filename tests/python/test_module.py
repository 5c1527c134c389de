# The module against the tools: the same inputs give the same bytes; bad input gives clear
# exceptions; the render releases the GIL.
import threading
import time

import numpy as np
import pytest

import morrow
from conftest import INTRINSICS, SCENE, WARP, odd_arrays, run_tool, tool_knows

MOVES = [
    ("--free", (0, 0, 0, 0, 0, 0)),
    ("--free", (2, -3, 1, 0.4, 0.2, -0.3)),
    ("--focus", (0, 8, 0, 1.2)),
]


def seed_flags():
    return ["--raster", "seed"] if tool_knows("--raster") else []


@pytest.mark.parametrize("option,values", MOVES)
def test_arrays_give_the_bytes_of_morrow_warp(tmp_path, rgbd_files, option, values):
    colour, depth, png, pfm = rgbd_files
    source = morrow.Source.from_arrays(colour, depth, intrinsics=INTRINSICS)
    out = source.render(raster="seed", **{option[2:]: values})
    out.save(str(tmp_path / "module.png"))
    run_tool(WARP, png, "--depth", pfm, "--intrinsics", *INTRINSICS, option, *values,
             *seed_flags(), "-o", tmp_path / "tool.png")
    tool = (tmp_path / "tool.png").read_bytes()
    assert (tmp_path / "module.png").read_bytes() == tool
    # The colour array is the picture, top row first: written again it gives the same file.
    morrow.write_image(str(tmp_path / "array.png"), out.colour)
    assert (tmp_path / "array.png").read_bytes() == tool
    assert np.array_equal(morrow.read_image(str(tmp_path / "tool.png")), out.colour)
    # The source opened from the files is the same source.
    opened = morrow.Source.open(png, depth=pfm, intrinsics=INTRINSICS)
    again = opened.render(raster="seed", **{option[2:]: values})
    assert np.array_equal(again.colour, out.colour)


def test_data_file_and_window_give_the_bytes_of_morrow_warp(tmp_path, data_file):
    source = morrow.Source.open(data_file)
    assert source.is_data_file and (source.width, source.height) == (200, 200)
    move = ("0", "5", "0", "10", "-20", "30")
    whole = source.render(free=[float(v) for v in move])
    assert whole.report["raster"] == "seed"
    whole.save(str(tmp_path / "module.bmp"))
    run_tool(WARP, data_file, "--free", *move, "-o", tmp_path / "tool.bmp")
    assert (tmp_path / "module.bmp").read_bytes() == (tmp_path / "tool.bmp").read_bytes()
    # A tile of the plane is the same tile of the whole view.
    x0, y0, w, h = whole.window
    tile = source.render(free=[float(v) for v in move], window=(x0 + 10, y0 + 20, 40, 30))
    rows = slice(h - 20 - 30, h - 20)  # plane rows y0+20 .. y0+49, top row first
    assert np.array_equal(tile.colour, whole.colour[rows, 10:50])


@pytest.mark.parametrize("holes", [False, True])
def test_synthesis_of_two_views_gives_the_bytes_of_morrow_warp(tmp_path, holes):
    # A stereo folder with both disparities is two views; the tools synthesize them by default.
    folder = tmp_path / "pair"
    run_tool(SCENE, "--size", 41, 29, "--stereo", folder)
    move = (0, 4, 0, 0.15, 0.05, -0.1)
    source = morrow.Source.open(folder)
    assert source.views == 2 and morrow.Source.open(folder, one_view=True).views == 1
    out = source.render(free=move, fill_holes=not holes)
    assert out.report["raster"] == "synth" and len(out.report["views"]) == 2
    out.save(str(tmp_path / "module.png"))
    run_tool(WARP, folder, "--free", *move, *(["--holes"] if holes else []),
             "-o", tmp_path / "tool.png")
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "tool.png").read_bytes()
    if holes:  # what no view saw stays black
        assert out.holes.any() and not out.colour[out.holes].any()


def test_identity_move_returns_the_source(rgbd_files):
    colour, depth, _, _ = rgbd_files
    out = morrow.Source.from_arrays(colour, depth, intrinsics=INTRINSICS).render(
        free=(0, 0, 0, 0, 0, 0), raster="synth", fill_holes=False)
    x0, y0, w, h = out.window
    inner = (slice(h - 1 - (16 - y0), h - 1 - (0 - y0) + 1), slice(-x0, -x0 + 23))
    assert out.colour[inner].shape == colour.shape
    seen = ~out.holes[inner]
    assert seen.mean() > 0.9
    assert np.abs(out.colour[inner].astype(int) - colour)[seen].max() <= 1
    known = seen & (depth > 0)
    assert np.allclose(out.depth[inner][known], depth[known], rtol=1e-4)
    scores = out.score(np.ascontiguousarray(colour))
    assert scores["psnr_drawn"] > 45 and 0.9 < scores["coverage"] <= 1


def test_pose_camera_renders_a_captured_frame(rgbd_files):
    colour, depth, _, _ = rgbd_files
    source = morrow.Source.from_arrays(colour, depth, intrinsics=INTRINSICS)
    pose = np.eye(4)
    out = source.render(pose=pose, intrinsics=INTRINSICS, size=(23, 17))
    assert out.window == (0, 0, 23, 17) and out.colour.shape == (17, 23, 3)
    assert morrow.score(out.colour, colour, drawn=~out.holes)["psnr_drawn"] > 35
    # A view built with a pose lives in the world: seen from its own pose it is itself.
    pose[:3, 3] = (1.0, -0.5, 2.0)
    moved = morrow.Source.from_arrays(colour, depth, intrinsics=INTRINSICS, pose=pose)
    again = moved.render(pose=pose, intrinsics=INTRINSICS, size=(23, 17))
    assert np.array_equal(again.colour, out.colour)


BAD = [
    ("not contiguous", lambda c, d: (c[:, ::-1], d), ValueError, "C-contiguous"),
    ("grey colour", lambda c, d: (c[:, :, 0], d), ValueError, "H x W x 3"),
    ("int32 colour", lambda c, d: (c.astype(np.int32), d), TypeError, "dtype int32"),
    ("float colour over 1", lambda c, d: (c.astype(np.float32), d), ValueError, "0..1"),
    ("depth of another size", lambda c, d: (c, d[1:]), ValueError, "(17, 23)"),
    ("complex depth", lambda c, d: (c, d.astype(np.complex64)), TypeError, "depth: dtype"),
    ("a list, not an array", lambda c, d: (c.tolist(), d), TypeError, "numpy array"),
    ("no depth known", lambda c, d: (c, d * 0), morrow.SourceError, "no usable depth"),
    ("too small", lambda c, d: (c[:1], d[:1]), ValueError, "2 to 4096"),
]


@pytest.mark.parametrize("name,change,error,text", BAD, ids=[b[0] for b in BAD])
def test_bad_arrays_raise_clear_exceptions(name, change, error, text):
    colour, depth = change(*odd_arrays())
    with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)")):
        morrow.Source.from_arrays(colour, depth, intrinsics=INTRINSICS)


@pytest.mark.parametrize("intrinsics", [(np.nan, 19, 11, 7), (21, 19, np.inf, 7), (1e-320, 1, 0, 0),
                                        (0, 19, 11, 7), (21, 19, 11)])
def test_bad_intrinsics_raise(intrinsics):
    colour, depth = odd_arrays()
    with pytest.raises(ValueError, match="intrinsics"):
        morrow.Source.from_arrays(colour, depth, intrinsics=intrinsics)


def test_bad_files_and_cameras_raise_the_tools_message(tmp_path, rgbd_files):
    with pytest.raises(morrow.SourceError, match="nothing.png"):
        morrow.Source.open(tmp_path / "nothing.png", depth=tmp_path / "d.pfm",
                           intrinsics=INTRINSICS)
    with pytest.raises(morrow.SourceError, match="no intrinsics"):
        morrow.Source.open(rgbd_files[2], depth=rgbd_files[3])
    source = morrow.Source.from_arrays(*odd_arrays(), intrinsics=INTRINSICS)
    with pytest.raises(ValueError, match="exactly one camera"):
        source.render(free=(0,) * 6, focus=(0, 0, 0, 1))
    with pytest.raises(ValueError, match="6 numbers"):
        source.render(free=(0, 0, 0))
    with pytest.raises(ValueError, match="raster"):
        source.render(free=(0,) * 6, raster="fast")
    with pytest.raises(morrow.Error, match="seed raster warps one view"):
        morrow.Source.join([source, source]).render(free=(0,) * 6, raster="seed")


def test_render_releases_the_gil():
    # Large enough that one render takes milliseconds; two threads must overlap in time.
    colour = np.random.default_rng(3).integers(0, 256, (240, 320, 3), dtype=np.uint8)
    depth = np.full((240, 320), 3.0, np.float32)
    source = morrow.Source.from_arrays(colour, depth, intrinsics=(300, 300, 160, 120))
    camera = source.camera(free=(1, 2, 0, 0.1, 0, 0))
    intervals = [[], []]

    def work(k):
        for _ in range(6):
            start = time.perf_counter()
            source.render(camera, threads=1)
            intervals[k].append((start, time.perf_counter()))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    overlaps = sum(1 for a in intervals[0] for b in intervals[1] if a[0] < b[1] and b[0] < a[1])
    assert overlaps > 0
