// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The screen's part in quoting selected text into the message input.
#include "screen/chat_timeline.h"

void ChatTimeline::onTextSelectedWithContext(const QString& selectedText,
                                             const QString& messageId) {
    context_.textSelection.onTextSelectedWithContext(
        selectedText, messageId,
        [this](const QString& text) { addSelectedTextAsBlockquoteWithText(text); });
}

void ChatTimeline::addSelectedTextAsBlockquoteWithText(const QString& text, bool takeFocus) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Every line gets the marker, so that a blank line, a list or a heading inside the
    // selection stays inside the quote; a blank line becomes a bare marker.
    QString insertion;
    for (const QStringView line : QStringView(trimmed).split(u'\n')) {
        const QStringView content = line.endsWith(u'\r') ? line.chopped(1) : line;
        insertion += content.trimmed().isEmpty() ? QStringLiteral(">")
                                                 : QStringLiteral("> ") + content.toString();
        insertion += u'\n';
    }
    insertion += u'\n';
    QString current = messageController_.text();
    const int start = messageController_.selectionStart();
    const int end = messageController_.selectionEnd();
    int at = 0;
    if (start < 0 || end < 0) {
        at = static_cast<int>(current.size());
        current.append(insertion);
    } else {
        at = std::min(start, end);
        current.replace(at, std::abs(end - start), insertion);
    }
    setState([&] {
        messageController_.setText(current);
        const int cursor = at + static_cast<int>(insertion.size());
        messageController_.setSelection(cursor, cursor);
    });
    if (takeFocus)
        messageController_.requestFocus();
}

void ChatTimeline::handleTapOutsideSelection() {
    context_.textSelection.handleTapOutsideSelection();
}
