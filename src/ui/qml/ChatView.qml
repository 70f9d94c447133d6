import QtQuick
import QtQuick.Controls.Material

import Tarvo

// The signed-in window: the app bar over the body, which is centred and at most 700 wide.
Page {
    id: root

    required property ChatScreenState screen

    header: ChatAppBar {
        title: root.screen.conversations.title
        isTitleConversation: root.screen.conversations.isTitleConversation
        onRename: root.screen.conversations.renameCurrentConversation()
        onShowLogs: root.screen.showLogs()
        onLogout: root.screen.signIn.logout()
    }

    Item {
        id: body
        objectName: "chatBody"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(700, parent.width)
    }
}
