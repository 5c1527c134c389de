// Array checks and conversions for the bindings.
#include "Arrays.h"

#include "image/ViewImage.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Writes the shape as Python writes a tuple: (480, 640, 3), or (5,) for one dimension.
std::string ShapeText(const py::array& a) {
    std::string str = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i)
        str += (i ? ", " : "") + std::to_string(a.shape(i));
    return str + (a.ndim() == 1 ? ",)" : ")");
}

// Borrows the object as an array without converting it; anything else is a TypeError naming its
// Python type.
py::array AsArray(const py::handle& object, const char* pszName) {
    if (!py::isinstance<py::array>(object))
        throw py::type_error(std::string(pszName) + ": a numpy array is needed, not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))));
    return py::reinterpret_borrow<py::array>(object);
}

// Widen reads a.data() as one flat run of elements, which holds only for C-contiguous arrays.
void NeedContiguous(const py::array& a, const char* pszName) {
    if (!(a.flags() & py::array::c_style))
        throw py::value_error(std::string(pszName) +
                              ": the array is not C-contiguous (a slice or a transpose?); pass "
                              "numpy.ascontiguousarray(...) of it");
}

void NeedSize(int nWidth, int nHeight, const char* pszName) {
    const int nMax = CViewImage::kMaxSourceSide;
    if (nWidth < 2 || nHeight < 2 || nWidth > nMax || nHeight > nMax)
        throw py::value_error(std::string(pszName) + ": " + std::to_string(nWidth) + " x " +
                              std::to_string(nHeight) + " pixels; a source has 2 to " +
                              std::to_string(nMax) + " on each side");
}

// Reads the n elements as T in memory order, so the caller must have checked dtype and contiguity.
// A scale of 1.0 copies; any other divides, e.g. uint16 65535 / 257 = 255.
template <class T> void Widen(const py::array& a, double dScale, std::vector<double>& out) {
    const T* p = static_cast<const T*>(a.data());
    const size_t n = static_cast<size_t>(a.size());
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = dScale == 1.0 ? static_cast<double>(p[i]) : static_cast<double>(p[i]) / dScale;
}

// Into out as doubles; dIntegerScale divides 16-bit values (257 puts them on 0..255).
bool WidenAny(const py::array& a, double dU16Scale, std::vector<double>& out, bool& bFloat) {
    // Set true up front, so the two float branches leave it so and the integer branches clear it.
    bFloat = true;
    if (a.dtype().is(py::dtype::of<float>()))
        Widen<float>(a, 1.0, out);
    else if (a.dtype().is(py::dtype::of<double>()))
        Widen<double>(a, 1.0, out);
    else if (a.dtype().is(py::dtype::of<std::uint16_t>())) {
        Widen<std::uint16_t>(a, dU16Scale, out);
        bFloat = false;
    } else if (a.dtype().is(py::dtype::of<std::uint8_t>()) && dU16Scale != 1.0) {
        Widen<std::uint8_t>(a, 1.0, out);
        bFloat = false;
    } else
        return false;
    return true;
}

} // namespace

void ColourFromArray(const py::handle& object, int& nWidth, int& nHeight,
                     std::vector<double>& rgb) {
    const py::array a = AsArray(object, "colour");
    if (a.ndim() != 3 || a.shape(2) != 3)
        throw py::value_error("colour: shape " + ShapeText(a) + "; an H x W x 3 array is needed");
    NeedContiguous(a, "colour");
    nHeight = static_cast<int>(a.shape(0));
    nWidth = static_cast<int>(a.shape(1));
    // A side over the limit could wrap in the int cast above; zeroing both makes NeedSize refuse
    // it with its own message.
    if (a.shape(0) > CViewImage::kMaxSourceSide || a.shape(1) > CViewImage::kMaxSourceSide)
        nWidth = nHeight = 0;
    NeedSize(nWidth, nHeight, "colour");
    bool bFloat = false;
    if (!WidenAny(a, 257.0, rgb, bFloat))
        throw py::type_error("colour: dtype " + std::string(py::str(a.dtype())) +
                             "; uint8, uint16 or float (0..1) colours are needed");
    // Integer colours are already on 0..255; only float ones are checked and scaled.
    if (!bFloat)
        return;
    for (size_t i = 0; i < rgb.size(); ++i) {
        // The negated test refuses NaN as well. Example: at width 640, i = 7 is pixel 2, reported
        // as row 0, column 2.
        if (!(rgb[i] >= 0.0 && rgb[i] <= 1.0))
            throw py::value_error("colour: float values must lie in 0..1; found " +
                                  std::to_string(rgb[i]) + " at row " +
                                  std::to_string(i / 3 / static_cast<size_t>(nWidth)) +
                                  ", column " + std::to_string(i / 3 % nWidth));
        // Maps 0..1 onto 0..255: 0.5 becomes 127.5, with no rounding.
        rgb[i] = rgb[i] * 255.0;
    }
}

void MapFromArray(const py::handle& object, const char* pszName, int nWidth, int nHeight,
                  std::vector<float>& values) {
    const py::array a = AsArray(object, pszName);
    if (a.ndim() != 2 || a.shape(0) != nHeight || a.shape(1) != nWidth)
        throw py::value_error(std::string(pszName) + ": shape " + ShapeText(a) +
                              "; the colour's (" + std::to_string(nHeight) + ", " +
                              std::to_string(nWidth) + ") is needed");
    NeedContiguous(a, pszName);
    // As floats, the form a decoded map takes, so that arrays and files give the same view.
    std::vector<double> wide;
    bool bFloat = false;
    // Passing 1.0 as the 16-bit scale keeps uint16 values as they are and refuses uint8.
    if (!WidenAny(a, 1.0, wide, bFloat))
        throw py::type_error(std::string(pszName) + ": dtype " + std::string(py::str(a.dtype())) +
                             "; float32, float64 or uint16 is needed");
    // Narrows to float; uint16 values fit exactly, float64 ones are rounded to float precision.
    values.assign(wide.begin(), wide.end());
}

void PictureFromArray(const py::handle& object, const char* pszName, int& nWidth, int& nHeight,
                      std::vector<unsigned char>& rgb) {
    const py::array a = AsArray(object, pszName);
    if (a.ndim() != 3 || a.shape(2) != 3)
        throw py::value_error(std::string(pszName) + ": shape " + ShapeText(a) +
                              "; an H x W x 3 array is needed");
    if (!a.dtype().is(py::dtype::of<std::uint8_t>()))
        throw py::type_error(std::string(pszName) + ": dtype " + std::string(py::str(a.dtype())) +
                             "; uint8 is needed");
    nHeight = static_cast<int>(a.shape(0));
    nWidth = static_cast<int>(a.shape(1));
    // Reads through the strides, so sliced or transposed arrays work, and writes array row y to
    // grid row H-1-y: with H = 2 the top row lands second.
    rgb.resize(static_cast<size_t>(a.size()));
    const auto* pBase = static_cast<const unsigned char*>(a.data());
    for (py::ssize_t y = 0; y < a.shape(0); ++y)
        for (py::ssize_t x = 0; x < a.shape(1); ++x)
            for (py::ssize_t k = 0; k < 3; ++k)
                rgb[static_cast<size_t>(((nHeight - 1 - y) * nWidth + x) * 3 + k)] =
                    pBase[y * a.strides(0) + x * a.strides(1) + k * a.strides(2)];
}

std::vector<double> Numbers(const py::handle& object, size_t n, const char* pszName) {
    py::array_t<double, py::array::c_style | py::array::forcecast> a;
    try {
        // forcecast lets lists, tuples and integer arrays in; a failed conversion is swallowed,
        // leaving a null array that the size check reports as a ValueError.
        a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(object);
    } catch (const py::error_already_set&) {
    }
    if (!a || static_cast<size_t>(a.size()) != n)
        throw py::value_error(std::string(pszName) + ": " + std::to_string(n) +
                              " numbers are needed");
    // Copied in C order, so a matrix arrives row by row.
    std::vector<double> values(a.data(), a.data() + n);
    for (double d : values)
        if (!std::isfinite(d))
            throw py::value_error(std::string(pszName) + ": every number must be finite");
    return values;
}

void Matrix(const py::handle& object, int nRows, int nCols, const char* pszName, double* pOut) {
    // The shape is checked here; Numbers converts the object again for the count and finiteness,
    // and the values are copied row-major into pOut.
    const py::array a = py::array_t<double, py::array::forcecast>::ensure(object);
    if (!a || a.ndim() != 2 || a.shape(0) != nRows || a.shape(1) != nCols)
        throw py::value_error(std::string(pszName) + ": a " + std::to_string(nRows) + " x " +
                              std::to_string(nCols) + " matrix is needed");
    const std::vector<double> values = Numbers(object, static_cast<size_t>(nRows * nCols), pszName);
    std::memcpy(pOut, values.data(), values.size() * sizeof(double));
}

py::array FlippedView(const py::dtype& dtype, const void* pData, int nWidth, int nHeight,
                      int nChannels, std::shared_ptr<const void> pOwner) {
    // Example: uint8, W = 4, H = 3, 3 channels gives nRow = 12, strides (-12, 3, 1), and the first
    // element at pData + 24, the last grid row.
    const py::ssize_t nItem = dtype.itemsize();
    const py::ssize_t nRow = nItem * nWidth * nChannels;
    std::vector<py::ssize_t> shape = {nHeight, nWidth};
    std::vector<py::ssize_t> strides = {-nRow, nItem * nChannels};
    if (nChannels > 1) {
        shape.push_back(nChannels);
        strides.push_back(nItem);
    }
    // The owner moves to the heap and the capsule deletes it when numpy frees the array, so the
    // grid outlives every view of it.
    auto* pKeep = new std::shared_ptr<const void>(std::move(pOwner));
    py::capsule owner(pKeep, [](void* p) { delete static_cast<std::shared_ptr<const void>*>(p); });
    const char* pTop = static_cast<const char*>(pData) + (nHeight - 1) * nRow;
    return py::array(dtype, shape, strides, pTop, owner);
}
