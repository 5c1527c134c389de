"""Morrow in Python: image-based rendering by 3D image warping on numpy arrays.

A *source* is one or more reference views of a scene (colour and depth with a pinhole camera),
opened from the files the tools take or built from arrays. A *camera* is where to look from:
a free or focus move (the tools' ``--free`` and ``--focus``), a pose (a 4 x 4 camera-to-world
matrix, or a centre and a rotation), or a camera matrix in full. Rendering a source for a camera
gives a *rendering*: its colour, depth and holes as numpy arrays (top row first), its window in
the camera's image plane and a report.

    import morrow
    src = morrow.Source.open("scene/")                   # a stereo folder
    cam = src.camera(free=(0, 10, 0, 0.05, 0, 0))        # turn 10 degrees, move 0.05 right
    out = src.render(cam)
    out.colour            # H x W x 3 uint8
    out.depth             # H x W float32, NaN where nothing was seen
    out.holes             # H x W bool: positions no view saw (filled unless fill_holes=False)
    out.report            # dict: raster, window, zone, epipole, messages, ...
    out.save("view.png")  # the bytes morrow-warp writes for the same move

Sources
    ``Source.open(path, depth=..., camera=..., intrinsics=..., depth_scale=...,
    one_view=False)`` opens what ``morrow-warp`` opens: a data file, a stereo folder (im0.png,
    disp0.pfm, calib.txt; two views when disp1.pfm is there too), a colour image with its depth
    map and intrinsics (given, or from its camera file), or a list of colour images with camera
    files, each placed in the world by its file's position and rotation.
    ``Source.from_arrays(colour, depth=... | disparity=..., intrinsics=..., pose=...)`` builds a
    view from arrays: colour H x W x 3 (uint8, uint16, or float in 0..1), depth along the
    optical axis or stereo disparity in pixels (with ``baseline``, ``doffs``) H x W, intrinsics
    (fx, fy, cx, cy) in pixels with row 0 at the top, and a pose (4 x 4 camera-to-world; the
    columns of its rotation are the camera's right, up and forward axes). Arrays must be
    C-contiguous; they are read once and not kept. ``Source.join([a, b, ...])`` puts views of
    one world together for synthesis.

Cameras
    ``source.camera(free=(rx, ry, rz, px, py, pz))``, ``focus=(rx, ry, rz, zoom)``,
    ``pose=4x4`` or ``center=, rotation=`` (optionally with ``intrinsics=`` and
    ``size=(w, h)``: then the window is exactly that frame, ready to compare with a captured
    image), or ``cop=, P=`` in full. ``window=(x0, y0, w, h)`` renders a tile of the image
    plane (plane rows counted from the bottom, as ``morrow-warp --window``).
    ``source.path("poses.csv")`` reads a pose trace (header ``rx,ry,rz,px,py,pz`` or
    ``X,Y,Z,Yaw,Pitch,Roll``) into a list of cameras. Moves are relative to the first view.

Rendering
    ``source.render(camera, raster="auto", fill_holes=True, threads=0)``: ``"seed"`` is the
    seed raster of one view (the data file's bytes), ``"synth"`` the synthesis from all views
    (watertight, merged, holes filled); ``"auto"`` takes the seed raster for a data file and
    the synthesis otherwise, as the tools do. The render releases the GIL, so Python threads
    render in parallel. Keyword arguments of ``camera`` may be given to ``render`` directly.

Scores
    ``morrow.read_image(path)`` reads a captured view (H x W x 3 uint8);
    ``rendering.score(captured)`` places the window into the captured frame of the same camera
    and returns PSNR (whole and drawn), SSIM, MSE and coverage; ``morrow.score(a, b)`` scores
    two pictures of one size.

Errors
    ``morrow.Error`` (a RuntimeError) carries the message the tools print; ``SourceError`` for a
    source that cannot be opened or built, ``TooCostlyError`` for a move over the work budget.
    Bad arrays raise ``ValueError`` or ``TypeError`` naming the argument and the fault.

Batches
    ``python3 -m morrow.batch JOBS.csv --out DIR`` renders many sources and paths on a Dask
    cluster (see ``help(morrow.batch)``).
"""

from ._morrow import Camera, Error, Rendering, SourceError, TooCostlyError
from ._morrow import Source as _CoreSource
from ._morrow import read_image, score, write_image

__all__ = ["Source", "Camera", "Rendering", "Error", "SourceError", "TooCostlyError", "score",
           "write_image", "read_image", "circle"]

_CAMERA_KEYS = ("free", "focus", "pose", "center", "rotation", "intrinsics", "size", "window",
                "cop", "P")


class Source:
    """Reference views of one scene; see the module's help for the ways to make one."""

    __slots__ = ("_core",)

    def __init__(self, core):
        self._core = core

    @classmethod
    def open(cls, path, depth="", camera="", intrinsics=None, depth_scale=None,
             one_view=False):
        """Opens what morrow-warp opens: a data file, a stereo folder (two views when it has
        disp1.pfm), a colour image (with depth= and intrinsics=, or its camera file), or a list
        of colour images and folders, each placed by its camera file's pose. one_view keeps the
        first view. Raises SourceError with the tool's message."""
        paths = [str(path)] if isinstance(path, (str, bytes)) or hasattr(path, "__fspath__") \
            else [str(p) for p in path]
        return cls(_CoreSource.open(paths, str(depth), str(camera), intrinsics, depth_scale,
                                    one_view))

    @classmethod
    def from_arrays(cls, colour, depth=None, disparity=None, *, intrinsics, depth_scale=1.0,
                    baseline=None, doffs=0.0, pose=None, name="<arrays>"):
        """A view from arrays (see the module's help). Unknown depth (0, negative, NaN) takes
        the farther known neighbour in its row; +inf is a point at infinity."""
        return cls(_CoreSource.from_arrays(colour, depth, disparity, intrinsics, depth_scale,
                                           baseline, doffs, pose, name))

    @classmethod
    def join(cls, sources):
        """The views of several sources (of one world) as one source; the first view leads."""
        return cls(_CoreSource.join([s._core for s in sources]))

    @property
    def views(self):
        """The number of views."""
        return self._core.views

    @property
    def width(self):
        """The first view's width in pixels."""
        return self._core.width

    @property
    def height(self):
        """The first view's height in pixels."""
        return self._core.height

    @property
    def name(self):
        return self._core.name

    @property
    def is_data_file(self):
        return self._core.is_data_file

    def view_camera(self, index=0):
        """The camera of view index (centre and matrix)."""
        return self._core.view_camera(index)

    def camera(self, **kwargs):
        """A target camera: exactly one of free=, focus=, pose=, center= with rotation=, or
        cop= with P=; optional intrinsics= and size= (with a pose) and window=."""
        return self._core.camera(**kwargs)

    def path(self, csv_path):
        """The cameras of a pose-trace file, one a line."""
        return self._core.path(str(csv_path))

    def render(self, camera=None, *, raster="auto", fill_holes=True, threads=0, **kwargs):
        """Renders the camera (or the camera of the keyword arguments) into a Rendering."""
        if camera is None:
            camera = self._core.camera(**kwargs)
        elif kwargs:
            raise TypeError("give a camera or camera keywords, not both")
        return self._core.render(camera, raster=raster, fill_holes=fill_holes, threads=threads)

    def __repr__(self):
        return "<morrow.Source %r: %d view(s), %d x %d>" % (self.name, self.views, self.width,
                                                            self.height)


def circle(source, radius, count, *, z=0.0):
    """count free-move cameras whose centres lie on a circle of the given radius (scene units)
    about the first view's centre, in its image plane's x-y directions, looking the way it
    looks: the usual circle of views around a reference. Starts on the right, turns upwards."""
    import math
    cop = source.view_camera(0).cop
    cameras = []
    for i in range(count):
        a = 2.0 * math.pi * i / count
        cameras.append(source.camera(free=(0.0, 0.0, 0.0, cop[0] + radius * math.cos(a),
                                           cop[1] + radius * math.sin(a), cop[2] + z)))
    return cameras
