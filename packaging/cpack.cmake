# The Debian packages, one per install component: quarvel-cli (the CLI, its
# man page, the udev rule; no Qt, no GStreamer), quarvel-console (the console
# and its desktop files; it depends on quarvel-cli of the same version) and a
# package for each helper program of quarvel-cli that the build has
# (quarvel-gamepad, quarvel-serve), so that an install() needs only its
# COMPONENT. `cpack -G DEB` in a build folder makes them; scripts/check-package
# builds and checks them. Included once every install() of the tree is known.

get_cmake_property(QUARVEL_COMPONENTS COMPONENTS)
if("Unspecified" IN_LIST QUARVEL_COMPONENTS)
  message(FATAL_ERROR "An install() of the tree names no COMPONENT: give it the package it belongs to "
                      "(quarvel-cli, quarvel-console, or a helper's).")
endif()

set(QUARVEL_PACKAGE_VERSION "${PROJECT_VERSION}-${QUARVEL_DEBIAN_REVISION}")
set(QUARVEL_SAME_CLI "quarvel-cli (= ${QUARVEL_PACKAGE_VERSION})")

# Summary (the first line) and description of each package.
set(QUARVEL_PACKAGE_TEXT_quarvel-cli
"control QUARVEL pan, tilt and zoom USB cameras from the command line
quarvel-cli does the camera work of the QUARVEL Webcam Console for scripts
and machines without a desktop: it lists the cameras, reads and writes
their controls, steers the lens, keeps presets and profiles, reads the
device report, upgrades the firmware and makes a camera a VISCA over IP
camera for studio controllers. It needs neither Qt nor GStreamer.")
if(QUARVEL_HAS_UDEV_RULE)
  string(APPEND QUARVEL_PACKAGE_TEXT_quarvel-cli "

The package also holds a udev rule that gives the user logged in at the
seat the cameras' USB devices.")
endif()
set(QUARVEL_PACKAGE_TEXT_quarvel-console
"console for QUARVEL pan, tilt and zoom USB cameras
A desktop console for the QUARVEL family of USB conference cameras with
pan, tilt and zoom and a built-in microphone and speaker: the live picture,
stills and recordings with the camera's sound, the picture settings, a pan,
tilt and zoom pad, the speaker and microphone volume, the device report and
the firmware upgrade.

The same camera work for scripts is quarvel-cli, which this package
depends on.")
set(QUARVEL_PACKAGE_TEXT_quarvel-gamepad
"gamepad control of QUARVEL cameras for quarvel-cli
A helper program of quarvel-cli that steers the pan, tilt and zoom of a
QUARVEL camera from a gamepad, with SDL2's game controller support
(hot-plug and its built-in mapping database).
quarvel-cli runs it when asked for a gamepad; it is a package of its own
so that the command-line tool brings no SDL to machines without one.")
set(QUARVEL_PACKAGE_TEXT_quarvel-serve
"QUARVEL camera's picture and sound over RTSP for quarvel-cli
A helper program of quarvel-cli that makes a QUARVEL camera a network
camera: its picture and sound served over RTSP by the GStreamer RTSP
server, beside the VISCA over IP bridge. quarvel-cli runs it when asked to
serve the camera; it is a package of its own so that the command-line tool
brings no GStreamer to machines that do not serve one.")

set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUARVEL_COMPONENTS})
set(CPACK_PACKAGE_NAME "quarvel-console")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "QUARVEL Console developers")
set(CPACK_PACKAGE_CONTACT "${QUARVEL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${QUARVEL_DEBIAN_REVISION}")
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries from dpkg-shlibdeps; what the programs load at run time is named
# by hand (packaging/CMakeLists.txt).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

foreach(component IN LISTS QUARVEL_COMPONENTS)
  if(NOT DEFINED QUARVEL_PACKAGE_TEXT_${component})
    message(FATAL_ERROR "The install component ${component} has no package summary and description in "
                        "packaging/cpack.cmake.")
  endif()
  string(TOUPPER "${component}" c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME "${component}")
  set(CPACK_DEBIAN_${c}_DESCRIPTION "${QUARVEL_PACKAGE_TEXT_${component}}")
  if(NOT component STREQUAL "quarvel-console")
    set(CPACK_DEBIAN_${c}_PACKAGE_SOURCE "quarvel-console")
  endif()
  if(NOT component STREQUAL "quarvel-cli")
    # The console and the helpers run with the CLI of their own build. What
    # a helper loads at run time (no linker sees a plugin) its folder names
    # with set_property(GLOBAL APPEND PROPERTY QUARVEL_PACKAGE_DEPENDS_<component> PACKAGE...),
    # and what serves as well as another it depends on with
    # QUARVEL_PACKAGE_RECOMMENDS_<component>.
    get_property(runtime GLOBAL PROPERTY QUARVEL_PACKAGE_DEPENDS_${component})
    list(PREPEND runtime "${QUARVEL_SAME_CLI}")
    list(JOIN runtime ", " depends)
    set(CPACK_DEBIAN_${c}_PACKAGE_DEPENDS "${depends}")
    get_property(recommends GLOBAL PROPERTY QUARVEL_PACKAGE_RECOMMENDS_${component})
    if(recommends)
      list(JOIN recommends ", " recommends)
      set(CPACK_DEBIAN_${c}_PACKAGE_RECOMMENDS "${recommends}")
    endif()
  endif()
  # Every package carries the copyright and the changelog in its own folder.
  install(FILES ${QUARVEL_PACKAGE_COPYRIGHT} ${QUARVEL_PACKAGE_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
endforeach()

# Up to the split the one package quarvel-console held quarvel-cli's files:
# quarvel-cli takes them over, and an upgrade replaces that console too.
set(CPACK_DEBIAN_QUARVEL-CLI_PACKAGE_BREAKS "quarvel-console (<< ${QUARVEL_PACKAGE_SPLIT_VERSION})")
set(CPACK_DEBIAN_QUARVEL-CLI_PACKAGE_REPLACES "quarvel-console (<< ${QUARVEL_PACKAGE_SPLIT_VERSION})")
set(CPACK_DEBIAN_QUARVEL-CONSOLE_PACKAGE_DEPENDS "${QUARVEL_SAME_CLI}, ${QUARVEL_CONSOLE_RUNTIME_DEPENDS}")
set(CPACK_DEBIAN_QUARVEL-CONSOLE_PACKAGE_RECOMMENDS "${QUARVEL_CONSOLE_RECOMMENDS}")
