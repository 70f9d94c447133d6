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
    }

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
