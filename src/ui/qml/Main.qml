import QtQuick
import QtQuick.Controls.Material

import Tarvo

// The program's one window: the view that the screen's state calls for, and the message bar.
ApplicationWindow {
    id: window

    required property ChatScreenState screen

    title: screen.conversations.windowTitle
    width: 1000
    height: 720
    minimumWidth: 360
    minimumHeight: 480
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

    // The bars are drawn over every drawer and dialog, and over the dim layer of a modal one:
    // those are popups with the default z of 0, so the bar is a popup above them. It takes no
    // keyboard and never closes itself; a click on it is its own, and a click beside it reaches
    // what is there, as if it were not open.
    Popup {
        x: 16
        y: window.height - height - 16
        width: window.width - 32
        z: 1000
        padding: 0
        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose
        background: null
        // Shown and gone at once: the style's scale and fade would move a bar read at a glance.
        enter: null
        exit: null
        visible: window.screen.notifications.visible

        contentItem: NotificationBar {
            notifications: window.screen.notifications
        }
    }
}
