# A Debian package from the install step: `cpack -G DEB` in the build folder
# gives vantoli_<version>_<arch>.deb with the program and its helper programs
# under /usr/lib/vantoli, the launcher and vantoli-cli in /usr/bin, the menu
# entry, the icon and the udev rule.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantoli)
set(CPACK_PACKAGE_VENDOR "Vantoli")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration tool for Vantoli keyboards, mice, mousepads and headsets")
set(CPACK_PACKAGE_DESCRIPTION
  "Sets lighting, key assignments, macros, DPI and audio of Vantoli USB peripherals.\nIncludes the udev rule that lets the user at the seat open the devices, and\nvantoli-cli, which diagnoses device access.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vantoli developers <dev@vantoli.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vantoli.invalid/")

# The shared libraries are found by dpkg-shlibdeps where it exists; what the
# program loads at run time (Qt's platform and SVG image plugins, udev for
# the rule) is named here. Without dpkg-shlibdeps the libraries are listed
# by hand.
find_program(VANTOLI_DPKG_SHLIBDEPS dpkg-shlibdeps)
set(runtime_depends "qt6-qpa-plugins, libqt6svg6, udev")
if(VANTOLI_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${runtime_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "${runtime_depends}, libqt6core6, libqt6gui6, libqt6widgets6, libqt6svg6, libqt6dbus6, libjsoncpp25, libpugixml1v5, libudev1, libcurl4, libopencv-core406, libopencv-imgproc406, libopencv-imgcodecs406, libopencv-videoio406, libasound2, libpulse0")
endif()
# Audio lighting needs a PulseAudio server (PipeWire's counts).
# Qt's own words in file dialogs in the user's language, and the desktop's
# own file dialog through the portal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "pulseaudio | pipewire-pulse, qt6-translations-l10n, qt6-xdgdesktopportal-platformtheme")

# Reloads udev so the rule applies to devices already plugged in.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
