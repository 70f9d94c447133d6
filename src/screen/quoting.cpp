// The screen's part in quoting selected text into the message input.
#include "screen/chat_timeline.h"

void ChatTimeline::onTextSelectedWithContext(const QString& selectedText,
                                             const QString& messageId) {
    context_.textSelection.onTextSelectedWithContext(
        selectedText, messageId,
        [this](const QString& text) { addSelectedTextAsBlockquoteWithText(text); });
}

void ChatTimeline::addSelectedTextAsBlockquoteWithText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Only the start gets the marker: the lines inside the selection stay as they were.
    const QString insertion = QStringLiteral("> ") + trimmed + QStringLiteral("\n\n");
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
    messageController_.requestFocus();
}

void ChatTimeline::handleTapOutsideSelection() {
    context_.textSelection.handleTapOutsideSelection();
}
