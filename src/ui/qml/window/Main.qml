// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// The program's one window: the view that the screen's state calls for, and the message bar.
ApplicationWindow {
    id: window

    required property ChatScreenState screen
    // Set once the first frame is on screen: what that frame does without (the form's icons)
    // starts loading then, and does not hold it back.
    property bool firstFrameShown: false

    title: screen.conversations.windowTitle
    // The size of a first run, shrunk to the screen (WindowGeometry). Every view works at the
    // minimum, which with a title bar and a panel still fits a 1366 x 768 screen at twice the
    // scale.
    width: 1000
    height: 720
    minimumWidth: 480
    minimumHeight: 320
    visible: true
    font.pixelSize: Theme.bodySize
    color: Theme.background

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background
    Material.foreground: Theme.textOnSurface

    // The window asks for the keyboard as it first shows, so that typing goes to the form at
    // once: without a window manager to give it (a bare X server) it would wait for a click.
    Component.onCompleted: requestActivate()

    Connections {
        target: window
        enabled: !window.firstFrameShown
        function onFrameSwapped() {
            window.firstFrameShown = true
        }
    }

    // Unsaved changes in the note editor ask before the window goes; once the user says Discard
    // the screen confirms and the window closes for real.
    onClosing: event => event.accepted = window.screen.requestCloseWindow()

    Connections {
        target: window.screen
        function onCloseConfirmed() {
            window.close()
        }
    }

    // Views that the sign-in form's first frame does not show are loaded from their files when
    // they are needed: naming their types here would load them, and every type they use, with
    // this file. The start-up check is over before the window is built when the program runs.
    Loader {
        anchors.fill: parent
        active: window.screen.signIn.isCheckingStoredLogin
        source: "CheckingLoginView.qml"
    }

    // Dropped while a user is signed in: a hidden form would stay in the accessibility tree, its
    // fields readable by any program on the bus.
    Loader {
        anchors.fill: parent
        active: !window.screen.signIn.isLoggedIn
        visible: !window.screen.signIn.isCheckingStoredLogin
        focus: visible
        // Qt 6.4's qmllint cannot follow this file's ids into a component (the bound components
        // of later versions can); every id used below is this file's own.
        // qmllint disable unqualified
        sourceComponent: LoginForm {
            usernameController: window.screen.signIn.usernameController
            passwordController: window.screen.signIn.passwordController
            isLoggingIn: window.screen.signIn.isLoggingIn
            drawsIcons: window.firstFrameShown
            onLogin: window.screen.signIn.login()
        }
        // qmllint enable unqualified
    }

    // Built at sign-in and dropped at sign-out; its state all lives in the screen.
    Loader {
        anchors.fill: parent
        active: window.screen.signIn.isLoggedIn
        visible: active
        focus: active
        Component.onCompleted: setSource("ChatView.qml", {screen: window.screen, focus: true})
    }

    // The message bar, built while a bar shows: the sign-in form's first frame does not wait for
    // the style's popup and its files.
    Loader {
        active: window.screen.notifications.visible
        Component.onCompleted: setSource("NotificationPopup.qml", {
                                             notifications: window.screen.notifications,
                                             parent: window.contentItem
                                         })
    }
}
