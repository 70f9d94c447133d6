// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A markdown text in one read-only, selectable text view. Links call back with their target and
// task-list checkboxes with their number; the view's font and colour are the text's base style.
TextEdit {
    id: root

    property alias markdown: viewModel.markdown
    property alias checkboxStates: viewModel.checkboxStates
    // Whether a tap on a checkbox emits checkboxToggle; without it the boxes are only shown.
    property alias checkboxesEnabled: viewModel.checkboxesEnabled
    // The direction of the whole text when the view shows a part of it; by default the markdown's.
    property alias direction: viewModel.direction
    property alias linkColor: viewModel.linkColor
    property alias codeColor: viewModel.codeColor
    property alias ruleColor: viewModel.ruleColor
    // The selected text as plain text, link texts included.
    readonly property alias selectedPlainText: viewModel.selectedText
    readonly property alias rtl: viewModel.rtl
    // The space the layout leaves out under the last block, before a view that goes on with the
    // rest of the text.
    readonly property alias trailingMargin: viewModel.trailingMargin
    // Whether a block paints across the whole width, which a frame that hugs the lines would cut.
    readonly property alias paintsFullWidth: viewModel.paintsFullWidth
    // Find: the text whose matches are marked, which of them is the current one (-1 for none),
    // and how many this view shows. The current match is selected and scrolled into sight.
    property alias findText: viewModel.findText
    property alias findCurrent: viewModel.findCurrent
    readonly property alias findCount: viewModel.findCount
    readonly property alias findMarks: viewModel.findMarks
    readonly property alias selectionIsFindMatch: viewModel.selectionIsFindMatch
    // The shown text as a screen reader reads it; empty while none is active.
    readonly property alias accessibleText: viewModel.accessibleText

    function copySelection() {
        viewModel.copySelection()
    }
    function copyText(text) {
        viewModel.copyText(text)
    }
    // Follows the link or ticks the box at the caret, as a tap there would; false when there
    // is none.
    function activateAtCursor() {
        const href = viewModel.anchorAtPosition(cursorPosition)
        if (href.length > 0)
            viewModel.activate(href)
        return href.length > 0
    }
    // The text of the code block at a position of the text, without its fences; empty outside
    // a code block.
    function codeBlockAt(position) {
        return viewModel.codeBlockAt(position)
    }

    signal tapLink(string url)
    signal checkboxToggle(int index, bool newValue, string itemText)
    // The document shows the markdown now; a change while the window is shown renders with the
    // next frame.
    signal rendered

    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    padding: 16
    color: Theme.textOnSurface
    font.pixelSize: Theme.bodySize
    Accessible.role: Accessible.StaticText
    // Read as the text that is shown: the text interface of a rendered document would read the
    // document's block and frame separators with it.
    Accessible.name: viewModel.accessibleText

    onLinkActivated: link => viewModel.activate(link)
    onSelectionStartChanged: viewModel.setSelection(selectionStart, selectionEnd)
    onSelectionEndChanged: viewModel.setSelection(selectionStart, selectionEnd)
    Component.onCompleted: viewModel.start()

    ShortcutPassThrough {
        target: root
    }

    MarkdownViewModel {
        id: viewModel
        textDocument: root.textDocument
        textScale: Theme.textScale
        onLinkTapped: url => root.tapLink(url)
        onRendered: root.rendered()
        onCheckboxToggled: (index, newValue, itemText) => root.checkboxToggle(index, newValue,
                                                                               itemText)
        onFindCurrentShown: rect => Qt.callLater(root.reveal, rect)
    }

    // Scrolls the nearest scrolling view around this one so that `rect` of the document is in
    // sight, with a line of room around it.
    function reveal(rect) {
        for (let view = parent; view; view = view.parent) {
            if (!(view instanceof Flickable))
                continue
            const top = mapToItem(view.contentItem, 0, rect.y + topPadding).y - font.pixelSize * 2
            const bottom = top + rect.height + font.pixelSize * 4
            if (top < view.contentY)
                view.contentY = top
            else if (bottom > view.contentY + view.height)
                view.contentY = Math.min(top, bottom - view.height)
            return
        }
    }

    // The other matches, marked lightly over the text: under it, a code block's background
    // would hide them.
    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (the bound components of
    // later versions can); every id used below is this file's own.
    // qmllint disable unqualified
    Repeater {
        model: viewModel.findMarks
        Rectangle {
            required property rect modelData
            x: modelData.x + root.leftPadding
            y: modelData.y + root.topPadding
            width: modelData.width
            height: modelData.height
            color: Theme.findMark
        }
    }

    // The task boxes that a tap ticks, offered to a screen reader as check boxes: each lies over
    // its glyph and draws nothing; Toggle and Press tick it as a tap on the glyph does. Counted
    // rather than listed, so that a tick keeps the objects a reader is on.
    Repeater {
        model: viewModel.accessibleCheckboxes.length

        Item {
            id: box

            required property int index
            readonly property var task: viewModel.accessibleCheckboxes[index]
            readonly property rect glyph: task ? root.positionToRectangle(task.position)
                                               : Qt.rect(0, 0, 0, 0)

            x: glyph.x
            y: glyph.y
            width: glyph.height
            height: glyph.height
            Accessible.role: Accessible.CheckBox
            Accessible.name: task ? task.text : ""
            Accessible.checkable: true
            Accessible.checked: task ? task.checked : false

            // HACK(Qt 6.4): handlers of the attached actions are listed to a reader a second
            // time beside the two that the role gives; functions named after them are not.
            function accessibleToggleAction() {
                viewModel.toggleCheckbox(box.task.index)
            }
            function accessiblePressAction() {
                viewModel.toggleCheckbox(box.task.index)
            }
        }
    }
    // qmllint enable unqualified

    // The text view shows a pointing hand over every anchor of its own, which a hover handler
    // cannot override; the pointer is decided instead by a layer above it that takes no clicks.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: true
        // The document starts at the padding.
        cursorShape: viewModel.cursorShapeAt(Qt.point(mouseX - root.leftPadding,
                                                      mouseY - root.topPadding))
    }
}
