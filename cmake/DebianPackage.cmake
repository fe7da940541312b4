# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` installs, for /usr. Its Depends come from the shared
# libraries the programs are linked with (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME morvane)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Morvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Plays 24-bit stereo WAVE files into an FX2LP USB audio board\n\
Morvane checks a 24-bit stereo PCM WAVE file, tells the board its sample rate and\n\
streams the file's sample data to the board's bulk endpoint. The package holds the\n\
window (morvane), the terminal player (morvane-play) and the udev rule that lets\n\
the logged-in user open the board.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
