# The Debian package quarvel-console: both programs and everything
# packaging/CMakeLists.txt installs. `cpack -G DEB` in a build folder makes it;
# scripts/check-package builds and checks it.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quarvel-console")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "QUARVEL Console developers")
set(CPACK_PACKAGE_CONTACT "${QUARVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console for QUARVEL pan, tilt and zoom USB cameras")
set(CPACK_PACKAGE_DESCRIPTION
"A desktop console for the QUARVEL family of USB conference cameras with
pan, tilt and zoom and a built-in microphone and speaker: the live picture,
stills and recordings with the camera's sound, the picture settings, a pan,
tilt and zoom pad, the speaker and microphone volume, the device report and
the firmware upgrade.

The package also holds quarvel-cli, the same camera work for scripts, and a
udev rule that gives the logged-in user the camera's USB device.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries from dpkg-shlibdeps; the GStreamer elements the media layer builds
# its pipelines from are plugins, which no linker sees: v4l2src, pulsesrc,
# mp4mux (good), h264parse, voaacenc (bad), x264enc (ugly), avenc_aac (libav).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly")
# The console's faces (console/console_fonts.cpp) fall back to DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-libav, fonts-lato, fonts-roboto-unhinted, fonts-liberation, fonts-dejavu-core, fonts-noto-cjk, qt6-wayland")
