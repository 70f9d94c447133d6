// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/text_selection_service.h"

// Keeps at most one quote button, held as an optional overlay that the properties read. A
// selection report hides the button when the text is empty or only blanks, else replaces the
// overlay with the new text, offsets and quote action. Pressing the button runs that action, then
// clears the overlay.
void TextSelectionService::onTextSelectedInNotes(const QString& selectedText, QuoteAction quote) {
    if (selectedText.trimmed().isEmpty())
        hideSelectionOverlay();
    else
        showSelectionOverlayBottomRightNotes(selectedText, std::move(quote));
}

void TextSelectionService::onTextSelectedWithContext(const QString& selectedText,
                                                     const QString& messageId, QuoteAction quote) {
    if (selectedText.trimmed().isEmpty())
        hideSelectionOverlay();
    else
        showSelectionOverlayBottomRight(selectedText, messageId, std::move(quote));
}

void TextSelectionService::showSelectionOverlayBottomRightNotes(const QString& selectedText,
                                                                QuoteAction quote) {
    // Without a message id, inNotes() is true.
    show({selectedText, std::nullopt, 10, 10, std::move(quote)});
}

// Above the message input.
void TextSelectionService::showSelectionOverlayBottomRight(const QString& selectedText,
                                                           const QString& messageId,
                                                           QuoteAction quote) {
    show({selectedText, messageId, 10, 75, std::move(quote)});
}

void TextSelectionService::show(Overlay overlay) {
    currentOverlay_ = std::move(overlay);
    emit overlayChanged();
}

void TextSelectionService::hideSelectionOverlay() {
    // The overlay is cleared before the signal, so listeners read the new state; hiding with
    // nothing shown emits nothing.
    if (std::exchange(currentOverlay_, std::nullopt))
        emit overlayChanged();
}

void TextSelectionService::handleTapOutsideSelection() {
    if (currentOverlay_)
        hideSelectionOverlay();
}

void TextSelectionService::quoteSelection() {
    if (!currentOverlay_)
        return;
    // A copy, since the action may show or hide an overlay, which would destroy the function while
    // it runs.
    const Overlay overlay = *currentOverlay_;
    if (overlay.quote)
        overlay.quote(overlay.selectedText);
    hideSelectionOverlay();
}
