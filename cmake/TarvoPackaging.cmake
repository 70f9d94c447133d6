# The Debian package that scripts/package builds with `cpack -G DEB`: what `cmake --install`
# puts under /usr.
set(TARVO_PACKAGE_MAINTAINER "Tarvo maintainers <maintainers@tarvo.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VENDOR Tarvo)
set(CPACK_PACKAGE_CONTACT "${TARVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvo is a native desktop client for a hosted AI assistant service: conversations with \
streamed replies, tool calls and approvals, and the user's markdown notes. The package also \
holds tarvo-devservice, a local stand-in for the service.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The fonts every text of the window is drawn with: DejaVu for Latin, Hebrew and Arabic, and
# Noto's Arabic faces for italic Arabic, which DejaVu's oblique faces (fonts-dejavu-extra, on
# many desktops) lack. Noto's UI package rather than fonts-noto-core, which would make Noto Sans
# the desktop's sans-serif. The view tests draw every script with these alone.
set(TARVO_FONT_PACKAGES fonts-dejavu-core fonts-noto-ui-core)
list(JOIN TARVO_FONT_PACKAGES ", " font_depends)
# dpkg-shlibdeps finds the libraries the executables link; what Qt loads at run time it cannot
# see: the QML modules our views import, the SVG plugin for the icons, SQLite for the service's
# store, and the fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, \
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, \
qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qt-labs-qmlmodels, \
qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, \
libqt6svg6, libqt6sql6-sqlite, ${font_depends}")
# The token usage line begins with an emoji, which DejaVu lacks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-noto-color-emoji")

include(CPack)
