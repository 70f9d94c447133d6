// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T

import Tarvo

// The whole window while nobody is signed in. It holds no state: the inputs are the screen's,
// and every way of signing in calls the screen's action.
Page {
    id: root

    required property TextController usernameController
    required property TextController passwordController
    required property bool isLoggingIn
    // The icons are left out while this is false: they take their files and the image plugins.
    property bool drawsIcons: true

    signal login

    Accessible.name: "Sign in"

    // Each time the form shows, after a sign-out too, the user name has the keyboard, whichever
    // field had it last. Focus alone would not bring it back after a sign-out from the app bar's
    // menu: the menu holds the keyboard then, and as it goes with the chat view the keyboard
    // stays with the window itself, outside the form. A sign-out builds the form anew, shown.
    onVisibleChanged: {
        if (visible)
            usernameField.forceActiveFocus()
    }
    Component.onCompleted: {
        if (visible)
            usernameField.forceActiveFocus()
    }

    // The bar and the button are drawn here rather than by the style, whose bar and button
    // bring their shadow layers (which the software scene graph leaves out) and whose files
    // the form's first frame would wait for. The chat view's bar is drawn the same way.
    header: RaisedBackground {
        implicitHeight: 48
        color: Theme.surface
        shadowX: 0
        shadowY: 2
        Accessible.role: Accessible.ToolBar
        Label {
            anchors.centerIn: parent
            text: "Tarvo"
            font.pixelSize: Theme.titleSize
        }
    }

    // In the middle of the window while the form fits; in a shorter window it scrolls, and the
    // control that the keyboard moves to is scrolled into view.
    Flickable {
        id: form

        readonly property real gap: 16

        function reveal(control) {
            if (!control.activeFocus)
                return
            const top = column.y + control.y - gap
            const bottom = column.y + control.y + control.height + gap
            if (top < contentY)
                contentY = Math.max(0, top)
            else if (bottom > contentY + height)
                contentY = Math.min(contentHeight - height, bottom - height)
        }

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.height + 2 * gap)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: (form.width - width) / 2
            y: Math.max(form.gap, (form.height - height) / 2)
            width: Math.min(400, root.width - 48)
            spacing: 16

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                // Icons are drawn off the window's thread, so the form does not wait for them;
                // its size is fixed, so the form does not move when it arrives.
                width: 96
                height: 96
                asynchronous: true
                source: root.drawsIcons ? "qrc:/Tarvo/chat.svg" : ""
                sourceSize.width: 96
                sourceSize.height: 96
                Accessible.ignored: true
            }
            Label {
                width: parent.width
                bottomPadding: 16
                horizontalAlignment: Text.AlignHCenter
                text: "Hi! I'm Tarvo."
                font.pixelSize: Theme.headlineSmallSize
                wrapMode: Text.Wrap
            }
            OutlinedField {
                id: usernameField
                objectName: "usernameField"
                onActiveFocusChanged: form.reveal(this)
                width: parent.width
                focus: true
                enabled: !root.isLoggingIn
                controller: root.usernameController
                label: "Username"
                icon: root.drawsIcons ? "qrc:/Tarvo/person.svg" : ""
                // The flags are added: this Qt compiles no bitwise or ahead of time.
                inputMethodHints: Qt.ImhNoPredictiveText + Qt.ImhNoAutoUppercase
                onAccepted: root.login()
                KeyNavigation.tab: passwordField
            }
            OutlinedField {
                id: passwordField
                objectName: "passwordField"
                onActiveFocusChanged: form.reveal(this)
                width: parent.width
                enabled: !root.isLoggingIn
                controller: root.passwordController
                label: "Password"
                icon: root.drawsIcons ? "qrc:/Tarvo/lock.svg" : ""
                echoMode: TextInput.Password
                passwordCharacter: "•"
                inputMethodHints: Qt.ImhSensitiveData + Qt.ImhNoPredictiveText
                                  + Qt.ImhNoAutoUppercase
                onAccepted: root.login()
                KeyNavigation.tab: loginButton
            }
            // The template itself: the style's button, whose look this one replaces, would load
            // the fallback style's file with the form.
            T.AbstractButton {
                id: loginButton
                objectName: "loginButton"
                onActiveFocusChanged: form.reveal(this)
                width: parent.width
                height: 48
                focusPolicy: Qt.StrongFocus
                enabled: !root.isLoggingIn
                Accessible.name: "Login"
                // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: root.login()
                background: Rectangle {
                    radius: 24
                    color: loginButton.enabled ? Theme.primary : Theme.surfaceVariant
                    border.width: loginButton.visualFocus ? 2 : 0
                    border.color: Theme.textOnPrimaryContainer
                    opacity: loginButton.down ? 0.85 : 1
                }
                contentItem: Item {
                    implicitHeight: 48
                    Label {
                        anchors.centerIn: parent
                        visible: !root.isLoggingIn
                        text: "Login"
                        font.pixelSize: Theme.labelSize
                        font.weight: Font.DemiBold
                        color: Theme.textOnPrimary
                    }
                    // Built only while a sign-in is under way, from its file.
                    Loader {
                        anchors.centerIn: parent
                        active: root.isLoggingIn
                        source: "SmallBusyIndicator.qml"
                    }
                }
            }
        }
    }
}
