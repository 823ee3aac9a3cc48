# Install rules and the Debian package (cpack -G DEB, or scripts/package).
#
# The program looks for its data at ../share/zem-cleaner/data beside its own directory, so the
# two destinations are fixed relative to each other rather than taken from GNUInstallDirs.
install(TARGETS zem-cleaner RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/zem-cleaner/data)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zem-cleaner)
set(CPACK_PACKAGE_VENDOR "Zem Cleaner developers")
set(CPACK_PACKAGE_CONTACT "Zem Cleaner developers <dev@zem-cleaner.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual 3D game about tidying up messy rooms")
set(CPACK_PACKAGE_DESCRIPTION "Each level is one messy room that you restore in three stages: drag the \
trash into the bin, tap the broken furniture back into place, wash the dirt away. Runs in a window \
(the mouse is the finger) or headless with a built-in bot.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zem-cleaner_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# What the program needs without linking it: the font it draws text with, the GL and EGL
# libraries SDL opens at run time (a window, or offscreen drawing without a display),
# libcurl, opened at the first web request, and SDL2_mixer, opened with the sound device.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1, libegl1, libcurl4, libsdl2-mixer-2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
# CPack reads the linked libraries with dpkg-shlibdeps, and finds the files to read with `file`
# (scripts/deps.sh package installs both).
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(FILE_EXECUTABLE file)
if(DPKG_SHLIBDEPS AND FILE_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the linked libraries, read from the executable
else()
  # Debian 12's packages of the libraries the executable links.
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsdl2-2.0-0, libbullet3.24, libsqlite3-0, "
         "libpng16-16, libstdc++6, libgcc-s1, libc6")
endif()
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")
include(CPack)
