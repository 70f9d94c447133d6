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

    CheckingLoginView {
        anchors.fill: parent
        visible: window.screen.signIn.isCheckingStoredLogin
    }

    LoginForm {
        anchors.fill: parent
        visible: !window.screen.signIn.isCheckingStoredLogin && !window.screen.signIn.isLoggedIn
        focus: visible
        usernameController: window.screen.signIn.usernameController
        passwordController: window.screen.signIn.passwordController
        isLoggingIn: window.screen.signIn.isLoggingIn
        onLogin: window.screen.signIn.login()
    }

    ChatView {
        anchors.fill: parent
        visible: window.screen.signIn.isLoggedIn
        focus: visible
        screen: window.screen
    }

    InputDialog {
        objectName: "inputDialog"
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
