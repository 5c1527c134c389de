// The Python module morrow._morrow: sources from files or arrays, cameras, renderings with their
// arrays and report, and the quality scores. The user-facing documentation is the package's
// (python/morrow/__init__.py and the .pyi stub); the docstrings here are short.
#include "Calls.h"
#include "Sources.h"

#include "synth/Metrics.h"
#include "warp/PoseTrace.h"

#include <pybind11/stl.h>

#include <cmath>
#include <cstring>

// Declared ahead so that the module body can call it.
void BindClasses(py::module_& m); // below

PYBIND11_MODULE(_morrow, m) {
    m.doc() = "The compiled core of morrow; use the package morrow.";
    // Static, so the exception objects live as long as the process and the translator can use
    // them. Error derives from RuntimeError, SourceError and TooCostlyError from Error, so except
    // morrow.Error catches all three.
    static py::exception<MorrowError> error(m, "Error", PyExc_RuntimeError);
    static py::exception<SourceError> sourceError(m, "SourceError", error.ptr());
    static py::exception<TooCostlyError> costlyError(m, "TooCostlyError", error.ptr());
    // The catches go most derived first; with MorrowError first, TooCostlyError and SourceError
    // would be raised as plain Error. An exception none of them matches leaves the lambda, and
    // pybind11 tries its other translators.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const TooCostlyError& e) {
            costlyError(e.what());
        } catch (const SourceError& e) {
            sourceError(e.what());
        } catch (const MorrowError& e) {
            error(e.what());
        }
    });
    BindClasses(m);
}

void BindClasses(py::module_& m) {
    // Camera holds only numbers: cop, P and an optional window; BuildCamera and view_camera fill
    // the same fields.
    py::class_<PyCamera>(m, "Camera",
                         "A target camera: the centre cop and the matrix P (columns a, b, c: the "
                         "ray of plane position (x, y) is x a + y b + c), and optionally a "
                         "window (x0, y0, width, height) of its image plane, rows from the "
                         "bottom.")
        .def(py::init([](const py::object& cop, const py::object& P, const py::object& window) {
                 // Builds a camera from cop and P as Source.camera does for cop=/P=, with the same
                 // window check.
                 PyCamera c;
                 const std::vector<double> v = Numbers(cop, 3, "cop");
                 std::memcpy(c.cop, v.data(), sizeof c.cop);
                 Matrix(P, 3, 3, "P", &c.P[0][0]);
                 if (!window.is_none()) {
                     const std::vector<double> w = Numbers(window, 4, "window");
                     for (int k = 0; k < 4; ++k) {
                         if (w[k] != std::floor(w[k]) || std::fabs(w[k]) > 1e9)
                             throw py::value_error(
                                 "window: four whole numbers x0, y0, width, height");
                         c.window[k] = static_cast<int>(w[k]);
                     }
                     c.bWindow = true;
                 }
                 return c;
             }),
             py::arg("cop"), py::arg("P"), py::arg("window") = py::none())
        .def_property_readonly("cop",
                               [](const PyCamera& c) { return py::array_t<double>(3, c.cop); })
        .def_property_readonly("P",
                               [](const PyCamera& c) {
                                   // Built without a base object, so pybind11 copies the nine
                                   // numbers; the array does not follow the camera.
                                   return py::array_t<double>({3, 3}, &c.P[0][0]);
                               })
        .def_property_readonly("window", [](const PyCamera& c) -> py::object {
            // None when no window was given.
            if (!c.bWindow)
                return py::none();
            return py::make_tuple(c.window[0], c.window[1], c.window[2], c.window[3]);
        });

    // Sources are held by shared_ptr, so join can share views among sources.
    py::class_<PySource, std::shared_ptr<PySource>>(m, "Source")
        .def_static(
            "open",
            [](const py::object& path, const std::string& strDepth, const std::string& strCamera,
               const py::object& intrinsics, std::optional<double> depthScale, bool bOneView) {
                std::vector<std::string> paths;
                // A str or path-like object is one path; anything else is iterated, each item
                // turned to a str.
                if (py::isinstance<py::str>(path) || py::hasattr(path, "__fspath__"))
                    paths.push_back(py::str(path));
                else
                    for (const py::handle item : path)
                        paths.push_back(py::str(item));
                std::optional<std::vector<double>> k;
                if (!intrinsics.is_none()) {
                    const PinholeIntrinsics in = IntrinsicsFromObject(intrinsics);
                    // The intrinsics are passed on as four numbers, fx, fy, cx, cy.
                    k = std::vector<double>{in.fx, in.fy, in.cx, in.cy};
                }
                std::string strWarning;
                auto p =
                    OpenSource(paths, strDepth, strCamera, k, depthScale, bOneView, strWarning);
                // A warning from the opening becomes a Python UserWarning; stack level 2 points it
                // at the caller.
                if (!strWarning.empty())
                    PyErr_WarnEx(PyExc_UserWarning, strWarning.c_str(), 2);
                return p;
            },
            py::arg("path"), py::arg("depth") = "", py::arg("camera") = "",
            py::arg("intrinsics") = py::none(), py::arg("depth_scale") = py::none(),
            py::arg("one_view") = false)
        .def_static("from_arrays", &FromArrays, py::arg("colour"), py::arg("depth") = py::none(),
                    py::arg("disparity") = py::none(), py::arg("intrinsics"),
                    py::arg("depth_scale") = 1.0, py::arg("baseline") = py::none(),
                    py::arg("doffs") = 0.0, py::arg("pose") = py::none(),
                    py::arg("name") = "<arrays>")
        .def_static("join",
                    [](const std::vector<std::shared_ptr<PySource>>& sources) {
                        // Joins by sharing the view pointers, not copying images. Names are joined
                        // with " + ": "a" and "b" give "a + b". An empty list is a ValueError.
                        auto p = std::make_shared<PySource>();
                        for (const auto& s : sources) {
                            p->views.insert(p->views.end(), s->views.begin(), s->views.end());
                            p->strName += (p->strName.empty() ? "" : " + ") + s->strName;
                        }
                        if (p->views.empty())
                            throw py::value_error("join: no source given");
                        return p;
                    })
        .def_property_readonly("views", [](const PySource& s) { return s.views.size(); })
        .def_property_readonly("width", [](const PySource& s) { return s.views[0]->GetWidth(); })
        .def_property_readonly("height", [](const PySource& s) { return s.views[0]->GetHeight(); })
        .def_property_readonly("name", [](const PySource& s) { return s.strName; })
        .def_property_readonly("is_data_file", [](const PySource& s) { return s.bDataFile; })
        .def(
            "view_camera",
            [](const PySource& s, size_t i) {
                // Indices past the last view raise IndexError.
                if (i >= s.views.size())
                    throw py::index_error("no view " + std::to_string(i));
                PyCamera c;
                // The view's centre and matrix are copied by the sizes of cop and P.
                std::memcpy(c.cop, s.views[i]->GetCOP(), sizeof c.cop);
                std::memcpy(c.P, s.views[i]->GetP(), sizeof c.P);
                return c;
            },
            py::arg("index") = 0)
        .def("camera", &BuildCamera, py::kw_only(), py::arg("free") = py::none(),
             py::arg("focus") = py::none(), py::arg("pose") = py::none(),
             py::arg("center") = py::none(), py::arg("rotation") = py::none(),
             py::arg("intrinsics") = py::none(), py::arg("size") = py::none(),
             py::arg("window") = py::none(), py::arg("cop") = py::none(), py::arg("P") = py::none())
        .def("path",
             [](const PySource& s, const std::string& strPath) {
                 // Reads a pose trace and builds one camera a row, each from the trace's layout
                 // and the first view.
                 PoseTrace trace;
                 std::string strError;
                 if (!ReadPoseTrace(strPath, trace, strError))
                     throw MorrowError(strError);
                 // cameras is sized to the trace, and each row fills the cop and P of its own
                 // camera.
                 std::vector<PyCamera> cameras(trace.rows.size());
                 for (size_t i = 0; i < trace.rows.size(); ++i)
                     BuildPoseTraceCamera(trace.eLayout, trace.rows[i].values, *s.views[0],
                                          cameras[i].cop, cameras[i].P);
                 return cameras;
             })
        .def("render", &Render, py::arg("camera"), py::kw_only(), py::arg("raster") = "auto",
             py::arg("fill_holes") = true, py::arg("threads") = 0u);

    // The shared_ptr holder lets colour and depth pass the rendering itself as the owner of their
    // views.
    py::class_<PyRendering, std::shared_ptr<PyRendering>>(
        m, "Rendering",
        "A rendered view. colour (H x W x 3 uint8), depth (H x W float32, NaN where nothing was "
        "seen) and holes (H x W bool, what no view saw) are top row first; colour and depth are "
        "views of the engine's grids, without a copy. window is (x0, y0, width, height) in the "
        "camera's image plane, report a dict (raster, window, zone, epipole, w, cut, messages; "
        "for the synthesis holes, bridge_only, filled, threads, views).")
        .def_property_readonly("colour",
                               [](const std::shared_ptr<PyRendering>& r) {
                                   // r as owner keeps the rendering alive while the array exists,
                                   // even after the Python Rendering is dropped.
                                   return FlippedView(py::dtype::of<std::uint8_t>(), r->Colours(),
                                                      r->nWidth, r->nHeight, 3, r);
                               })
        .def_property_readonly("depth",
                               [](const std::shared_ptr<PyRendering>& r) {
                                   {
                                       // FormDepth runs without the GIL before depth is read.
                                       py::gil_scoped_release release;
                                       r->FormDepth();
                                   }
                                   // depth is served from r->depth directly, with the rendering as
                                   // owner, rows flipped to top first.
                                   return FlippedView(py::dtype::of<float>(), r->depth.data(),
                                                      r->nWidth, r->nHeight, 1, r);
                               })
        .def_property_readonly("holes",
                               [](const std::shared_ptr<PyRendering>& r) {
                                   {
                                       py::gil_scoped_release release;
                                       r->FormDepth();
                                   }
                                   // holes is a new array, not a view: grid row H-1-y becomes
                                   // array row y and each value is the inverse of seen.
                                   py::array_t<bool> a({r->nHeight, r->nWidth});
                                   bool* p = a.mutable_data();
                                   for (int y = 0; y < r->nHeight; ++y)
                                       for (int x = 0; x < r->nWidth; ++x)
                                           p[y * r->nWidth + x] =
                                               !r->seen[(r->nHeight - 1 - y) * r->nWidth + x];
                                   return a;
                               })
        .def_property_readonly("window",
                               [](const PyRendering& r) {
                                   return py::make_tuple(r.nXOff, r.nYOff, r.nWidth, r.nHeight);
                               })
        .def_property_readonly("report", &ReportDict)
        .def("save", &SaveRendering, py::arg("path"),
             "Writes the colours as PNG or BMP (by the name), the bytes morrow-warp writes.")
        .def("score", &ScoreRendering, py::arg("reference"),
             "Places the window into the captured frame (H x W x 3 uint8) of the same camera "
             "and scores it: psnr (whole picture), psnr_drawn (positions a view saw), ssim, "
             "mse, mse_drawn, coverage, drawn, positions.");

    // Scores two arrays directly, without a rendering.
    m.def(
        "score",
        [](const py::handle& picture, const py::handle& reference, const py::object& drawn) {
            // Both pictures go into grid order; the mask is flipped the same way so its rows line
            // up with theirs.
            RgbPicture a, b;
            PictureFromArray(picture, "picture", a.nWidth, a.nHeight, a.rgb);
            PictureFromArray(reference, "reference", b.nWidth, b.nHeight, b.rgb);
            std::vector<unsigned char> mask;
            if (!drawn.is_none()) {
                // forcecast lets masks of other dtypes in, converted to bool; a wrong shape is
                // refused by the check below.
                const py::array_t<bool, py::array::forcecast> d =
                    py::array_t<bool, py::array::forcecast>::ensure(drawn);
                if (!d || d.ndim() != 2 || d.shape(0) != a.nHeight || d.shape(1) != a.nWidth)
                    throw py::value_error("drawn: an H x W mask of the picture's size is needed");
                // Example: with H = 3, mask row 0 is stored as grid row 2.
                mask.resize(static_cast<size_t>(a.nWidth) * a.nHeight);
                for (int y = 0; y < a.nHeight; ++y)
                    for (int x = 0; x < a.nWidth; ++x)
                        mask[static_cast<size_t>((a.nHeight - 1 - y) * a.nWidth + x)] =
                            d.at(y, x) ? 1 : 0;
            }
            QualityScores s;
            // With drawn None the mask is empty; a false result from ScorePicture is reported as a
            // size mismatch.
            if (!ScorePicture(a, mask, b, s))
                throw py::value_error("picture and reference: two pictures of the same size are "
                                      "needed");
            return ScoresDict(s);
        },
        py::arg("picture"), py::arg("reference"), py::arg("drawn") = py::none(),
        "Scores two H x W x 3 uint8 pictures of one size (drawn: an H x W mask of the positions "
        "that count as drawn, all when None).");
    m.def("read_image", &ReadPicture, py::arg("path"),
          "Reads a PNG, JPEG or TIFF (8 or 16 bits, grey or RGB) as an H x W x 3 uint8 array, "
          "rows top first, as morrow-warp reads a captured image.");
    // write_image takes the picture in any strides, flips it into grid order and writes it by
    // WriteColours.
    m.def(
        "write_image",
        [](const std::string& strPath, const py::handle& colour) {
            RgbPicture p;
            PictureFromArray(colour, "colour", p.nWidth, p.nHeight, p.rgb);
            // The GIL is released only after the array has been read into p, which the write then
            // reads.
            py::gil_scoped_release release;
            WriteColours(strPath, p.nWidth, p.nHeight, p.rgb.data());
        },
        py::arg("path"), py::arg("colour"),
        "Writes an H x W x 3 uint8 picture (rows top first) as PNG or BMP, by the name.");
}
