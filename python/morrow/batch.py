"""Batch rendering over a Dask cluster: ``python3 -m morrow.batch JOBS.csv --out DIR``.

The jobs file is CSV with a header line. Each line is one job, a source and its cameras:

    name,source,poses
    walk,scenes/room,paths/walk.csv          a pose trace: every line is a frame
    name,source,free
    left,scenes/room,0 -5 0 -0.1 0 0         one camera: a free move's six numbers
    right,scenes/room,0 5 0 0.1 0 0

Columns (names in any order; relative paths are taken from the jobs file's folder):
    source       required: a data file, a stereo folder or a colour image (with a camera file,
                 or the columns depth, intrinsics "fx fy cx cy", depth_scale)
    poses        a pose-trace file (rx,ry,rz,px,py,pz or X,Y,Z,Yaw,Pitch,Roll): frames
                 DIR/NAME/00000.png, 00001.png, ...
    free, focus  one camera (six or four numbers separated by blanks): DIR/NAME.png
    name         the output's name (default job00001, job00002, ... by line)
    raster       auto (default), seed or synth; fill_holes: 1 (default) or 0

Frames are rendered by tasks of a few frames each on a Dask distributed cluster: by default a
local cluster of one single-threaded worker process per processor core (``--workers N`` for
another count), or the existing cluster whose scheduler is ``--scheduler ADDRESS``
(tcp://host:8786). ``--in-process`` renders here without a cluster. Each worker keeps the
sources it loaded for the next task. A job that fails (a source that cannot be read, a bad pose
file, a move too costly) is reported with its message and the other jobs go on; the exit code is
then 2. Outputs that exist are skipped, so a rerun completes what an interrupted run left
(every file is written whole or not at all). The frames are the same bytes whichever way and on
however many workers they are rendered.
"""

import argparse
import csv
import os
import sys
import time
from collections import OrderedDict

_CHUNK = 8            # frames a task renders
_KEPT_SOURCES = 4     # sources a worker keeps loaded
_sources = OrderedDict()


class JobError(Exception):
    pass


def read_jobs(path):
    """The jobs of a jobs file as dicts (paths made absolute); JobError naming the line."""
    base = os.path.dirname(os.path.abspath(path))
    try:
        with open(path, newline="") as f:
            rows = list(csv.reader(line for line in f if line.strip()
                                   and not line.lstrip().startswith("#")))
    except OSError as e:
        raise JobError("%s: %s" % (path, e.strerror))
    if not rows:
        raise JobError("%s: empty (a header line and one job a line)" % path)
    header = [h.strip().lower() for h in rows[0]]
    known = {"name", "source", "poses", "free", "focus", "depth", "camera", "intrinsics",
             "depth_scale", "raster", "fill_holes"}
    unknown = [h for h in header if h not in known]
    if unknown or "source" not in header:
        raise JobError("%s, line 1: the header needs a source column and knows only %s%s"
                       % (path, ", ".join(sorted(known)),
                          " (not %s)" % ", ".join(unknown) if unknown else ""))
    jobs, names = [], set()
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(header):
            raise JobError("%s, line %d: %d fields, the header has %d"
                           % (path, number, len(row), len(header)))
        job = {k: v.strip() for k, v in zip(header, row)}
        job["line"] = number
        job.setdefault("name", "")
        job["name"] = job["name"] or "job%05d" % (len(jobs) + 1)
        if job["name"] in names or "/" in job["name"] or job["name"] in (".", ".."):
            raise JobError("%s, line %d: the name %r is used twice or is not a file name"
                           % (path, number, job["name"]))
        names.add(job["name"])
        given = [k for k in ("poses", "free", "focus") if job.get(k)]
        if len(given) != 1:
            raise JobError("%s, line %d: give one of poses, free and focus" % (path, number))
        for key in ("source", "poses", "depth", "camera"):
            if job.get(key):
                job[key] = os.path.join(base, job[key])
        jobs.append(job)
    return jobs


def _source(job):
    """The job's source, loaded once per worker process and kept for the next tasks."""
    import morrow
    key = tuple(job.get(k, "") for k in ("source", "depth", "camera", "intrinsics",
                                         "depth_scale"))
    if key in _sources:
        _sources.move_to_end(key)
        return _sources[key]
    intrinsics = [float(v) for v in job["intrinsics"].split()] if job.get("intrinsics") else None
    scale = float(job["depth_scale"]) if job.get("depth_scale") else None
    source = morrow.Source.open(job["source"], depth=job.get("depth", ""),
                                camera=job.get("camera", ""), intrinsics=intrinsics,
                                depth_scale=scale)
    _sources[key] = source
    while len(_sources) > _KEPT_SOURCES:
        _sources.popitem(last=False)
    return source


def _cameras(job, source):
    if job.get("poses"):
        return source.path(job["poses"])
    kind = "free" if job.get("free") else "focus"
    return [source.camera(**{kind: [float(v) for v in job[kind].split()]})]


def outputs(job, out_dir):
    """Output file names of a job's frames (the pose trace is read to count them)."""
    if not job.get("poses"):
        return [os.path.join(out_dir, job["name"] + ".png")]
    with open(job["poses"]) as f:
        count = sum(1 for line in f if line.strip() and not line.lstrip().startswith("#")) - 1
    return [os.path.join(out_dir, job["name"], "%05d.png" % i) for i in range(max(count, 0))]


def render_frames(job, frames):
    """Renders the frames (index, output name) of a job; returns (written, error messages).
    Runs on a worker (or here); a fault of the job or of a frame is returned, never raised."""
    import morrow
    faults = (morrow.Error, JobError, ValueError, TypeError, OSError)
    try:
        source = _source(job)
        cameras = _cameras(job, source)
    except faults as e:
        return 0, [str(e)]
    written, errors = 0, []
    for index, name in frames:
        try:
            if index >= len(cameras):
                raise JobError("the pose trace has %d poses" % len(cameras))
            os.makedirs(os.path.dirname(name), exist_ok=True)
            rendering = source.render(cameras[index], raster=job.get("raster") or "auto",
                                      fill_holes=job.get("fill_holes", "1") != "0")
            rendering.save(name)
            written += 1
        except faults as e:
            errors.append("frame %d: %s" % (index, e) if job.get("poses") else str(e))
    return written, errors


def plan(jobs, out_dir):
    """The tasks: (job, [(frame, name), ...]) for every output that does not exist yet, and the
    count of outputs skipped."""
    tasks, skipped = [], 0
    for job in jobs:
        try:
            names = outputs(job, out_dir)
        except OSError as e:
            tasks.append((job, [(0, "")]))  # reported by the task as the job's error
            job["plan_error"] = "%s: %s" % (job["poses"], e.strerror)
            continue
        todo = [(i, n) for i, n in enumerate(names) if not os.path.exists(n)]
        skipped += len(names) - len(todo)
        for start in range(0, len(todo), _CHUNK):
            tasks.append((job, todo[start:start + _CHUNK]))
    return tasks, skipped


def _run_task(job, frames):
    if job.get("plan_error"):
        return 0, [job["plan_error"]]
    return render_frames(job, frames)


def run(jobs, out_dir, client=None, log=sys.stdout):
    """Renders the jobs into out_dir, on the Dask client's cluster or here (client None).
    Returns {job name: (frames written, [error messages])}."""
    tasks, skipped = plan(jobs, out_dir)
    results = {job["name"]: [0, []] for job in jobs}
    if skipped:
        print("%d outputs exist already: skipped" % skipped, file=log)
    if client is None:
        done = ((job, _run_task(job, frames)) for job, frames in tasks)
    else:
        from distributed import as_completed
        futures = {client.submit(_run_task, job, frames, pure=False): job
                   for job, frames in tasks}
        done = ((futures[f], f.result()) for f in as_completed(futures))
    for job, (written, errors) in done:
        entry = results[job["name"]]
        entry[0] += written
        entry[1].extend(e for e in errors if e not in entry[1])
    return results


def _client(args):
    from distributed import Client, LocalCluster
    if args.scheduler:
        return Client(args.scheduler), None
    # One single-threaded warp per worker: the workers are the parallelism.
    os.environ.setdefault("MORROW_THREADS", "1")
    cluster = LocalCluster(n_workers=args.workers or os.cpu_count() or 1, threads_per_worker=1,
                           processes=True, dashboard_address=None)
    return Client(cluster), cluster


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m morrow.batch",
                                     description="Renders the jobs of a CSV file on a Dask "
                                     "cluster (see help(morrow.batch)).")
    parser.add_argument("jobs", help="the jobs file (CSV)")
    parser.add_argument("--out", required=True, help="the output folder")
    parser.add_argument("--scheduler", help="the address of an existing Dask scheduler")
    parser.add_argument("--workers", type=int, default=0,
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--in-process", action="store_true",
                        help="render in this process, without a cluster")
    args = parser.parse_args(argv)
    try:
        jobs = read_jobs(args.jobs)
    except JobError as e:
        print("morrow.batch: %s" % e, file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    start = time.perf_counter()
    client = cluster = None
    try:
        if not args.in_process:
            client, cluster = _client(args)
        results = run(jobs, args.out, client)
    finally:
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
    seconds = time.perf_counter() - start
    failed = 0
    for job in jobs:
        written, errors = results[job["name"]]
        if errors:
            failed += 1
            print("morrow.batch: job %s (line %d) failed: %s"
                  % (job["name"], job["line"], "; ".join(errors)), file=sys.stderr)
    total = sum(r[0] for r in results.values())
    print("Wrote %d frames of %d jobs in %.2f s (%.1f frames/s)%s"
          % (total, len(jobs), seconds, total / seconds if seconds > 0 else 0.0,
             ", %d jobs failed" % failed if failed else ""))
    return 2 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
