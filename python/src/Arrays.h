// numpy arrays in and out: the checks that turn a bad array into a clear Python exception, the
// conversions into the core's forms, and views of the core's grids without copies.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

// The module's errors: Error for anything the core refuses (the tools' message), SourceError
// for a source that cannot be opened or built, TooCostlyError for a move over the budget.
struct MorrowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct SourceError : MorrowError {
    using MorrowError::MorrowError;
};
struct TooCostlyError : MorrowError {
    using MorrowError::MorrowError;
};

// An H x W x 3 colour array (uint8, uint16 or float in 0..1), C-contiguous, sides 2..4096, into
// 0..255 doubles, rows top first. ValueError / TypeError naming what is wrong.
void ColourFromArray(const py::handle& array, int& nWidth, int& nHeight, std::vector<double>& rgb);
// An H x W map (float32, float64 or uint16), C-contiguous, of the colour's size, into floats.
void MapFromArray(const py::handle& array, const char* pszName, int nWidth, int nHeight,
                  std::vector<float>& values);
// An 8-bit H x W x 3 picture (C-contiguous or not) into grid order (row 0 the bottom row).
void PictureFromArray(const py::handle& array, const char* pszName, int& nWidth, int& nHeight,
                      std::vector<unsigned char>& rgb);
// Small numeric inputs: exactly n finite numbers, or a rows x cols matrix of them.
std::vector<double> Numbers(const py::handle& object, size_t n, const char* pszName);
void Matrix(const py::handle& object, int nRows, int nCols, const char* pszName, double* pOut);

// A view, rows top first, of a grid in grid order (row 0 the bottom row): a negative row
// stride, no copy. pOwner keeps the memory alive as long as the array.
py::array FlippedView(const py::dtype& dtype, const void* pData, int nWidth, int nHeight,
                      int nChannels, std::shared_ptr<const void> pOwner);
