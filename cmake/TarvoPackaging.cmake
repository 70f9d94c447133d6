# SPDX-FileCopyrightText: The Tarvo developers
# SPDX-License-Identifier: Apache-2.0

# The Debian packages that scripts/package builds with `cpack -G DEB` from one build: tarvo, the
# client, and tarvo-devservice, the development service, each of what `cmake --install` puts
# under /usr for its install component.

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client devservice)
set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VERSION "${TARVO_VERSION}")
set(CPACK_PACKAGE_VENDOR Tarvo)
set(CPACK_PACKAGE_CONTACT "${TARVO_PACKAGE_MAINTAINER}")
# CPack puts the summary in front of a package's description unless it is CPack's default; each
# package's description below begins with a summary of its own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# dpkg-shlibdeps finds the libraries each executable links; what Qt loads at run time it cannot
# see, and each package names that itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The client. Its description's lines are wrapped here, as CPack keeps them.
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME tarvo)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION net)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "${PROJECT_DESCRIPTION}
Tarvo is a native desktop client for a hosted AI assistant service. The
assistant's replies stream in as formatted text, its tool calls show their
arguments and results, and tools that need the user's consent ask for it.
A drawer lists the conversations with their unread counts, and a panel
browses, shows and edits the user's markdown notes. The live connection
comes back by itself after network losses, sleep and rate limits.")
# The fonts every text of the window is drawn with: DejaVu for Latin, Hebrew and Arabic, and
# Noto's Arabic faces for italic Arabic, which DejaVu's oblique faces (fonts-dejavu-extra, on
# many desktops) lack. Noto's UI package rather than fonts-noto-core, which would make Noto Sans
# the desktop's sans-serif. The view tests draw every script with these alone.
set(TARVO_FONT_PACKAGES fonts-dejavu-core fonts-noto-ui-core)
list(JOIN TARVO_FONT_PACKAGES ", " font_depends)
# The QML modules our views import (scripts/package checks this list against the imports), the
# SVG plugin for the icons, the fonts, and the one Qt Quick whose private interface the window's
# accessible object was built against.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, \
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, \
qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qt-labs-qmlmodels, \
qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, \
libqt6svg6, ${font_depends}, qt6-declarative-abi (= ${Qt6Quick_VERSION})")
# The token usage line begins with an emoji, which DejaVu lacks.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "qt6-wayland, fonts-noto-color-emoji")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS tarvo-devservice)

# The development service, which no user of the hosted service needs.
set(CPACK_DEBIAN_DEVSERVICE_PACKAGE_NAME tarvo-devservice)
set(CPACK_DEBIAN_DEVSERVICE_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DEVSERVICE_DESCRIPTION "Local development service for the Tarvo client
tarvo-devservice stands in for the hosted AI assistant service on one
machine: it speaks the service's REST interface and live channel, keeps
conversations in SQLite and notes as files, and answers with a scripted,
deterministic assistant. It starts with a demo account and serves plain
HTTP, for development and tests; it is no server for real users.")
# SQLite is the database driver the store opens by name.
set(CPACK_DEBIAN_DEVSERVICE_PACKAGE_DEPENDS libqt6sql6-sqlite)

include(CPack)
