import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The whole window while nobody is signed in. It holds no state: the inputs are the screen's,
// and every way of signing in calls the screen's action.
Page {
    id: root

    required property TextController usernameController
    required property TextController passwordController
    required property bool isLoggingIn

    signal login

    header: ToolBar {
        Material.background: Theme.surface
        Material.foreground: Theme.textOnSurface
        Label {
            anchors.centerIn: parent
            text: "Tarvo"
            font.pixelSize: Theme.titleSize
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(400, root.width - 48)
        spacing: 16

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/Tarvo/chat.svg"
            sourceSize.width: 96
            sourceSize.height: 96
            Accessible.ignored: true
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            horizontalAlignment: Text.AlignHCenter
            text: "Hi! I'm Tarvo."
            font.pixelSize: Theme.headlineSmallSize
            wrapMode: Text.Wrap
        }
        OutlinedField {
            id: usernameField
            objectName: "usernameField"
            Layout.fillWidth: true
            focus: true
            enabled: !root.isLoggingIn
            controller: root.usernameController
            label: "Username"
            icon: "qrc:/Tarvo/person.svg"
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onAccepted: root.login()
            KeyNavigation.tab: passwordField
        }
        OutlinedField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            enabled: !root.isLoggingIn
            controller: root.passwordController
            label: "Password"
            icon: "qrc:/Tarvo/lock.svg"
            echoMode: TextInput.Password
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                              | Qt.ImhNoAutoUppercase
            onAccepted: root.login()
            KeyNavigation.tab: loginButton
        }
        Button {
            id: loginButton
            objectName: "loginButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            topInset: 0
            bottomInset: 0
            enabled: !root.isLoggingIn
            Accessible.name: "Login"
            onClicked: root.login()
            background: Rectangle {
                radius: 24
                color: loginButton.enabled ? Theme.primary : Theme.surfaceVariant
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
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: root.isLoggingIn
                    running: root.isLoggingIn
                    width: 24
                    height: 24
                }
            }
        }
    }
}
