// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The floating "Quote in chat" button that a selection in a message or in the note brings up.
// There is at most one; a new selection replaces it.
class TextSelectionService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY overlayChanged)
    Q_PROPERTY(bool inNotes READ inNotes NOTIFY overlayChanged)
    Q_PROPERTY(int rightOffset READ rightOffset NOTIFY overlayChanged)
    Q_PROPERTY(int bottomOffset READ bottomOffset NOTIFY overlayChanged)

public:
    using QuoteAction = std::function<void(const QString&)>;

    struct Overlay {
        QString selectedText;
        // The message whose text is selected; none for the note.
        std::optional<QString> messageId;
        int rightOffset;
        int bottomOffset;
        QuoteAction quote;
    };

    using QObject::QObject;

    void onTextSelectedInNotes(const QString& selectedText, QuoteAction quote);
    void onTextSelectedWithContext(const QString& selectedText, const QString& messageId,
                                   QuoteAction quote);
    void showSelectionOverlayBottomRightNotes(const QString& selectedText, QuoteAction quote);
    void showSelectionOverlayBottomRight(const QString& selectedText, const QString& messageId,
                                         QuoteAction quote);
    Q_INVOKABLE void hideSelectionOverlay();
    void handleTapOutsideSelection();

    // The button's press: quotes once, then the button goes.
    Q_INVOKABLE void quoteSelection();

    const std::optional<Overlay>& currentOverlay() const { return currentOverlay_; }
    bool visible() const { return currentOverlay_.has_value(); }
    bool inNotes() const { return currentOverlay_ && !currentOverlay_->messageId; }
    int rightOffset() const { return currentOverlay_ ? currentOverlay_->rightOffset : 0; }
    int bottomOffset() const { return currentOverlay_ ? currentOverlay_->bottomOffset : 0; }

signals:
    void overlayChanged();

private:
    void show(Overlay overlay);

    std::optional<Overlay> currentOverlay_;
};
