# Cross build for 64-bit ARM Linux with Debian's cross compilers and the :arm64 builds of the
# libraries (multiarch: /usr/lib/aarch64-linux-gnu beside the machine's own). scripts/cross
# arm64 installs them and uses this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries, headers and package files of the target only; programs (the build's tools) of the
# machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the target's .pc files, and those of ZEM_CROSS_PKG_CONFIG_DIR (files the
# cross script writes for packages whose :arm64 -dev build cannot be installed beside the
# machine's own).
set(zem_pc /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
if(DEFINED ENV{ZEM_CROSS_PKG_CONFIG_DIR})
  set(zem_pc "$ENV{ZEM_CROSS_PKG_CONFIG_DIR}:${zem_pc}")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${zem_pc}")
set(ENV{PKG_CONFIG_PATH} "")
