// The calls behind the bindings (Module.cpp): cameras from keyword arguments, rendering,
// reports and scores as dicts, saving, sources from arrays.
#pragma once

#include "Arrays.h"
#include "Render.h"

struct QualityScores;

PyCamera BuildCamera(const PySource& source, const py::object& free, const py::object& focus,
                     const py::object& pose, const py::object& center, const py::object& rotation,
                     const py::object& intrinsics, const py::object& size, const py::object& window,
                     const py::object& cop, const py::object& P);
std::shared_ptr<PyRendering> Render(const PySource& source, const PyCamera& camera,
                                    const std::string& strRaster, bool bFill, unsigned nThreads);
py::dict ReportDict(const PyRendering& r);
py::dict ScoresDict(const QualityScores& s);
py::dict ScoreRendering(PyRendering& r, const py::handle& reference);
void WriteColours(const std::string& strPath, int nWidth, int nHeight, const unsigned char* p);
void SaveRendering(const PyRendering& r, const std::string& strPath);
std::shared_ptr<PySource> FromArrays(const py::object& colour, const py::object& depth,
                                     const py::object& disparity, const py::object& intrinsics,
                                     double dDepthScale, const py::object& baseline, double dDoffs,
                                     const py::object& pose, const std::string& strName);
// An image file as an H x W x 3 uint8 array, rows top first, read as morrow-warp reads a
// captured image (grey to three channels, alpha ignored, 16 bits rounded onto 0..255).
py::array ReadPicture(const std::string& strPath);
