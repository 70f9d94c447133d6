// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/markdown_view_model.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <private/qquicktextedit_p_p.h>

MarkdownViewModel::MarkdownViewModel(QObject* parent)
    : QObject(parent)
    , accessibilityActive_(QAccessible::isActive()) {
    QAccessible::installActivationObserver(this);
}

MarkdownViewModel::~MarkdownViewModel() {
    QAccessible::removeActivationObserver(this);
}

void MarkdownViewModel::accessibilityActiveChanged(bool active) {
    accessibilityActive_ = active;
    emit accessibleTextChanged();
}

void MarkdownViewModel::setTextDocument(QQuickTextDocument* document) {
    if (textDocument_ == document)
        return;
    textDocument_ = document;
    emit textDocumentChanged();
    render();
}

void MarkdownViewModel::setMarkdown(const QString& markdown) {
    if (markdown_ == markdown)
        return;
    markdown_ = markdown;
    emit markdownChanged();
    scheduleRender();
}

void MarkdownViewModel::setCheckboxStates(const QList<bool>& states) {
    if (checkboxStates_ == states)
        return;
    checkboxStates_ = states;
    emit checkboxStatesChanged();
    renderer_.setCheckboxStates(std::vector<bool>(states.begin(), states.end()));
    render();
}

void MarkdownViewModel::setCheckboxesEnabled(bool enabled) {
    if (checkboxesEnabled_ == enabled)
        return;
    checkboxesEnabled_ = enabled;
    emit checkboxesEnabledChanged();
    if (accessibilityActive_)
        emit accessibleTextChanged();
}

void MarkdownViewModel::setDirection(Qt::LayoutDirection direction) {
    if (direction_ == direction)
        return;
    direction_ = direction;
    emit directionChanged();
    renderer_.setDirection(direction);
    render();
}

void MarkdownViewModel::setLinkColor(const QColor& color) {
    if (linkColor_ == color)
        return;
    linkColor_ = color;
    applyTheme();
}

void MarkdownViewModel::setCodeColor(const QColor& color) {
    if (codeColor_ == color)
        return;
    codeColor_ = color;
    applyTheme();
}

void MarkdownViewModel::setRuleColor(const QColor& color) {
    if (ruleColor_ == color)
        return;
    ruleColor_ = color;
    applyTheme();
}

void MarkdownViewModel::setTextScale(qreal scale) {
    if (qFuzzyCompare(textScale_, scale))
        return;
    textScale_ = scale;
    applyTheme();
}

void MarkdownViewModel::setSelection(int start, int end) {
    if (selectionStart_ == start && selectionEnd_ == end)
        return;
    selectionStart_ = start;
    selectionEnd_ = end;
    redrawAllBlocksOnce();
    emit selectedTextChanged();
}

// HACK(Qt 6.4): a large text view draws only the blocks near what is shown, and once the list
// has moved it backwards through its text, the record of the blocks it drew is out of order: a
// change of the selection then draws the blocks above the selection again over the old drawing,
// which shows as bolder text with coloured fringes. Marking the whole document for drawing makes
// the view drop every block it drew and draw those in view once; it costs a screenful of blocks,
// at most once a frame. Checked on Qt 6.4.2 (QQuickTextEdit's private textNodeMap).
void MarkdownViewModel::redrawAllBlocksOnce() {
    if (auto* view = textDocument_ ? textDocument_->parent() : nullptr)
        QMetaObject::invokeMethod(view, "updateWholeDocument");
}

QString MarkdownViewModel::accessibleText() const {
    if (!accessibilityActive_ || !textDocument_ || !rendered_)
        return {};
    return MarkdownRenderer::spokenText(*textDocument_->textDocument());
}

QVariantList MarkdownViewModel::accessibleCheckboxes() const {
    QVariantList boxes;
    if (!accessibilityActive_ || !checkboxesEnabled_ || !textDocument_ || !rendered_)
        return boxes;
    const QTextDocument& document = *textDocument_->textDocument();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            const auto anchor = MarkdownRenderer::anchor(fragment.charFormat().anchorHref());
            if (!anchor || anchor->kind != MarkdownAnchor::Kind::checkbox ||
                static_cast<std::size_t>(anchor->index) >= renderer_.checkboxes().size())
                continue;
            const RenderedCheckbox& box = renderer_.checkboxes()[anchor->index];
            boxes << QVariantMap{{QStringLiteral("index"), anchor->index},
                                 {QStringLiteral("text"), box.plainText},
                                 {QStringLiteral("checked"), box.shownChecked},
                                 {QStringLiteral("position"), fragment.position()}};
        }
    }
    return boxes;
}

QString MarkdownViewModel::selectedText() const {
    if (!textDocument_ || selectionStart_ == selectionEnd_)
        return {};
    return MarkdownRenderer::plainText(*textDocument_->textDocument(), selectionStart_,
                                       selectionEnd_);
}

void MarkdownViewModel::copySelection() const {
    const QString text = selectedText();
    if (!text.isEmpty())
        copyText(text);
}

QString MarkdownViewModel::codeBlockAt(int position) const {
    if (!textDocument_)
        return {};
    return MarkdownRenderer::codeBlockText(*textDocument_->textDocument(), position)
        .value_or(QString());
}

void MarkdownViewModel::copyText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

void MarkdownViewModel::activate(const QString& href) {
    const auto anchor = MarkdownRenderer::anchor(href);
    if (!anchor)
        return;
    switch (anchor->kind) {
    case MarkdownAnchor::Kind::link:
        if (static_cast<std::size_t>(anchor->index) < renderer_.linkUrls().size())
            emit linkTapped(renderer_.linkUrls()[anchor->index]);
        break;
    case MarkdownAnchor::Kind::embed:
        break;
    case MarkdownAnchor::Kind::checkbox:
        toggleCheckbox(anchor->index);
        break;
    }
}

void MarkdownViewModel::toggleCheckbox(int index) {
    if (checkboxesEnabled_ && index >= 0 &&
        static_cast<std::size_t>(index) < renderer_.checkboxes().size()) {
        const RenderedCheckbox& box = renderer_.checkboxes()[index];
        emit checkboxToggled(index, !box.shownChecked, box.plainText);
    }
}

QString MarkdownViewModel::anchorAtPosition(int position) const {
    if (!textDocument_)
        return {};
    QTextDocument* document = textDocument_->textDocument();
    if (position < 0 || position >= document->characterCount() - 1)
        return {};
    QTextCursor cursor(document);
    cursor.setPosition(position + 1);
    return cursor.charFormat().anchorHref();
}

Qt::CursorShape MarkdownViewModel::cursorShapeAt(QPointF position) const {
    if (!textDocument_)
        return Qt::IBeamCursor;
    const auto anchor = MarkdownRenderer::anchor(
        textDocument_->textDocument()->documentLayout()->anchorAt(position));
    if (!anchor)
        return Qt::IBeamCursor;
    switch (anchor->kind) {
    case MarkdownAnchor::Kind::link:
        return Qt::PointingHandCursor;
    case MarkdownAnchor::Kind::embed:
        return Qt::ForbiddenCursor;
    case MarkdownAnchor::Kind::checkbox:
        return checkboxesEnabled_ ? Qt::PointingHandCursor : Qt::IBeamCursor;
    }
    return Qt::IBeamCursor;
}

void MarkdownViewModel::start() {
    complete_ = true;
    applyTheme();
}

void MarkdownViewModel::applyTheme() {
    emit themeChanged();
    if (!complete_)
        return;
    MarkdownTheme theme;
    if (linkColor_.isValid()) {
        QTextCharFormat link;
        link.setForeground(linkColor_);
        theme.linkStyle = link;
    }
    if (codeColor_.isValid()) {
        QTextCharFormat code;
        code.setFontFamilies({QStringLiteral("monospace")});
        code.setForeground(codeColor_);
        theme.codeBlockStyle = code;
    }
    if (ruleColor_.isValid())
        theme.ruleColor = ruleColor_;
    theme.textScale = textScale_;
    renderer_.setTheme(std::move(theme));
    render();
}

void MarkdownViewModel::scheduleRender() {
    if (!complete_ || !textDocument_)
        return;
    const auto* view = qobject_cast<QQuickItem*>(textDocument_->parent());
    QQuickWindow* window = view ? view->window() : nullptr;
    if (!rendered_ || !window || !window->isVisible()) {
        render();
        return;
    }
    renderWithNextFrame(window);
}

void MarkdownViewModel::renderWithNextFrame(QQuickWindow* window) {
    if (std::exchange(renderPending_, true))
        return;
    connect(
        window, &QQuickWindow::afterAnimating, this,
        [this] {
            renderPending_ = false;
            render();
        },
        Qt::SingleShotConnection);
    window->update();
}

// Qt's own threshold, read from the text view's private half rather than copied: the package
// depends on the one Qt Quick it was built against, whose private layout this build knows.
int MarkdownViewModel::largeDocument() {
    return QQuickTextEditPrivate::largeTextSizeThreshold;
}

// HACK(Qt 6.4): a text view builds scene nodes only for the blocks near what its viewport shows
// once it observes the viewport; QQuickTextEdit turns that on only for a large text given as its
// text property (in QQuickTextEdit::setText), never for a document filled through a cursor, so
// every frame of a long reply that grows would build the nodes of the whole document again.
// Checked on Qt 6.4.2; no later version is known to turn it on for a filled document.
void MarkdownViewModel::observeViewportIfLarge(const QTextDocument& document) {
    auto* view = qobject_cast<QQuickItem*>(textDocument_->parent());
    if (!view)
        return;
    const bool large = document.characterCount() > largeDocument();
    if (view->flags().testFlag(QQuickItem::ItemObservesViewport) != large)
        view->setFlag(QQuickItem::ItemObservesViewport, large);
}

void MarkdownViewModel::render() {
    if (!complete_ || !textDocument_)
        return;
    // A view in a layout gets its width when the layout is polished, before the next frame: a
    // large text rendered before that would be laid out twice, the first time a word a line. It
    // waits for the width, or for the next frame of the window the view is put in.
    const auto* view = qobject_cast<QQuickItem*>(textDocument_->parent());
    if (!rendered_ && !waitedForWidth_ && view && view->width() <= 0 &&
        markdown_.size() > largeDocument()) {
        waitedForWidth_ = true;
        connect(
            view, &QQuickItem::widthChanged, this,
            [this] {
                if (!rendered_)
                    render();
            },
            Qt::SingleShotConnection);
        if (view->window()) {
            renderWithNextFrame(view->window());
        } else {
            connect(
                view, &QQuickItem::windowChanged, this,
                [this](QQuickWindow* window) {
                    if (window && !rendered_)
                        renderWithNextFrame(window);
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    rendered_ = true;
    // HACK(Qt 6.4): the renderer writes into the text view's own document, which Qt 6.4's
    // documentation of QQuickTextDocument does not allow ("You are not allowed to modify the
    // document"; the element "may stop functioning or crash"). The view follows every change of
    // its document through the document's signals, as it does for its own edits, and a view that
    // the user does not type into is what the program needs; checked on Qt 6.4.2, where the tests
    // of this file compare the view with what is written into it.
    QTextDocument* document = textDocument_->textDocument();
    renderer_.render(*document, markdown_);
    trailingMargin_ = document->lastBlock().blockFormat().bottomMargin();
    observeViewportIfLarge(*document);
    emit rendered();
    emit selectedTextChanged();
    if (accessibilityActive_)
        emit accessibleTextChanged();
    findSource_.reset();
    if (!findText_.isEmpty() || !findMatches_.empty())
        findMatches();
}

void MarkdownViewModel::setFindText(const QString& text) {
    if (findText_ == text)
        return;
    findText_ = text;
    emit findTextChanged();
    findMatches();
}

void MarkdownViewModel::setFindCurrent(int current) {
    if (findCurrent_ == current)
        return;
    findCurrent_ = current;
    emit findCurrentChanged();
    findMatches();
}

void MarkdownViewModel::findMatches() {
    if (!rendered_ || !textDocument_)
        return;
    if (findText_.isEmpty()) {
        findMatches_.clear();
        findSource_.reset();
    } else {
        if (!findSource_)
            findSource_ = renderedText(*textDocument_->textDocument());
        findMatches_ = findInRenderedText(*findSource_, findText_);
    }
    findMarks_.clear();
    const int count = findCount();
    const int centre = findCurrent_ >= 0 && findCurrent_ < count ? findCurrent_ : 0;
    const int first = std::max(0, centre - maxFindMarks / 2);
    for (int k = first; k < count && k < first + maxFindMarks; ++k) {
        if (k == findCurrent_)
            continue;
        const auto [start, end] = findMatches_[static_cast<std::size_t>(k)];
        const QRectF rect = matchRect(start, end);
        if (!rect.isEmpty())
            findMarks_.append(rect);
    }
    emit findMatchesChanged();
    showFindCurrent();
}

void MarkdownViewModel::showFindCurrent() {
    QObject* view = textDocument_ ? textDocument_->parent() : nullptr;
    if (!view)
        return;
    const bool current = findCurrent_ >= 0 && findCurrent_ < findCount();
    if (findSelected_ && (!current || findMatches_[findCurrent_] != *findSelected_)) {
        // Taken back only while the user has not selected something else since.
        if (selectionStart_ == findSelected_->first && selectionEnd_ == findSelected_->second)
            QMetaObject::invokeMethod(view, "deselect");
        findSelected_.reset();
    }
    if (!current)
        return;
    const auto [start, end] = findMatches_[static_cast<std::size_t>(findCurrent_)];
    if (findSelected_ == std::pair(start, end))
        return;
    findSelected_ = std::pair(start, end);
    QMetaObject::invokeMethod(view, "select", Q_ARG(int, start), Q_ARG(int, end));
    emit findCurrentShown(matchRect(start, end));
}

// The match's stretch on its first line, in the coordinates of the document.
QRectF MarkdownViewModel::matchRect(int start, int end) const {
    QTextDocument& document = *textDocument_->textDocument();
    const QTextBlock block = document.findBlock(start);
    if (!block.isValid() || !block.layout())
        return {};
    const QRectF blockRect = document.documentLayout()->blockBoundingRect(block);
    const QTextLayout& layout = *block.layout();
    const int from = start - block.position();
    const int to = std::min(end - block.position(), block.length() - 1);
    const QTextLine line = layout.lineForTextPosition(from);
    if (!line.isValid())
        return {};
    const qreal x1 = line.cursorToX(from);
    const qreal x2 = to <= line.textStart() + line.textLength()
                         ? line.cursorToX(to)
                         : (layout.textOption().textDirection() == Qt::RightToLeft
                                ? line.x()
                                : line.x() + line.naturalTextWidth());
    return {blockRect.x() + std::min(x1, x2), blockRect.y() + line.y(), std::abs(x2 - x1),
            line.height()};
}
