import QtQuick
import QtQuick.Controls.Material

import Tarvo

// The program's one window: the view that the screen's state calls for, and the message bar.
ApplicationWindow {
    id: window

    required property ChatScreenState screen

    title: "Tarvo"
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

    CheckingLoginView {
        anchors.fill: parent
        visible: window.screen.isCheckingStoredLogin
    }

    LoginForm {
        anchors.fill: parent
        visible: !window.screen.isCheckingStoredLogin && !window.screen.isLoggedIn
        focus: visible
        usernameController: window.screen.usernameController
        passwordController: window.screen.passwordController
        isLoggingIn: window.screen.isLoggingIn
        onLogin: window.screen.login()
    }

    ChatView {
        anchors.fill: parent
        visible: window.screen.isLoggedIn
        focus: visible
        screen: window.screen
    }

    InputDialog {
        state: window.screen.dialog
    }

    LogViewerDialog {
        notifications: window.screen.notifications
    }

    NotificationBar {
        notifications: window.screen.notifications
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        z: 10
    }
}
