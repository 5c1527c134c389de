# Image file formats for the core: one interface target, morrow_imageio, that the image library
# links privately. Each format has a small library of its own from Debian: libpng (PNG, 8 and 16
# bits), libjpeg-turbo (JPEG), libtiff (TIFF, integer and float samples) and OpenEXR (EXR); PFM
# is read and written by the project. All come from scripts/install-deps.sh (libpng-dev,
# libjpeg62-turbo-dev, libtiff-dev, libopenexr-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(MorrowPng QUIET IMPORTED_TARGET libpng)
pkg_check_modules(MorrowTiff QUIET IMPORTED_TARGET libtiff-4)
find_package(JPEG QUIET)
find_package(OpenEXR CONFIG QUIET)
if(NOT MorrowPng_FOUND OR NOT MorrowTiff_FOUND OR NOT JPEG_FOUND OR NOT OpenEXR_FOUND)
  message(FATAL_ERROR "an image library was not found (run scripts/install-deps.sh: libpng-dev, "
                      "libjpeg62-turbo-dev, libtiff-dev, libopenexr-dev)")
endif()

add_library(morrow_imageio INTERFACE)
target_link_libraries(morrow_imageio INTERFACE PkgConfig::MorrowPng PkgConfig::MorrowTiff
  JPEG::JPEG OpenEXR::OpenEXR)
