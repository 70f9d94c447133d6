// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "markdown/markdown_plain_text.h"
#include "markdown/markdown_renderer.h"

#include <QAccessible>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QTextDocument>
#include <QVariantList>
#include <QtQml/qqml.h>

// The C++ half of MarkdownWidget: renders its markdown into the text document of the widget's
// text view, and tells what the anchor under the pointer or under a tap stands for. A property
// set to the value it has changes nothing, so a binding evaluated again costs no render.
class MarkdownViewModel : public QObject,
                          public QQmlParserStatus,
                          private QAccessible::ActivationObserver {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY
                   textDocumentChanged)
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    // Entry k overrides the state shown for checkbox k; boxes past its end show their source.
    Q_PROPERTY(QList<bool> checkboxStates READ checkboxStates WRITE setCheckboxStates NOTIFY
                   checkboxStatesChanged)
    // Whether a tap on a checkbox asks for a toggle; without it the boxes are only shown.
    Q_PROPERTY(bool checkboxesEnabled READ checkboxesEnabled WRITE setCheckboxesEnabled NOTIFY
                   checkboxesEnabledChanged)
    // The direction of the whole text this view shows a part of; auto takes it from the markdown.
    Q_PROPERTY(
        Qt::LayoutDirection direction READ direction WRITE setDirection NOTIFY directionChanged)
    // Link colour; unset, blue.
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY themeChanged)
    // Code block text colour; unset, black at 87 %.
    Q_PROPERTY(QColor codeColor READ codeColor WRITE setCodeColor NOTIFY themeChanged)
    // Horizontal rule colour; unset, grey E0E0E0.
    Q_PROPERTY(QColor ruleColor READ ruleColor WRITE setRuleColor NOTIFY themeChanged)
    // Multiplies the heading sizes.
    Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY themeChanged)
    Q_PROPERTY(bool rtl READ isRtl NOTIFY rendered)
    // The bottom margin of the last block, which the layout leaves out of the document's height:
    // the space between this text and a view that goes on with the rest of it.
    Q_PROPERTY(qreal trailingMargin READ trailingMargin NOTIFY rendered)
    // Whether a block paints across the view's width (a code block's box, a rule): a frame that
    // hugs the text's lines would cut it off.
    Q_PROPERTY(bool paintsFullWidth READ paintsFullWidth NOTIFY rendered)
    // The plain text of the selection, link texts included.
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectedTextChanged)
    // Find: the text whose matches are marked, and which of them is the current one (-1 for
    // none), counted in reading order. The current match is selected, so that a copy takes it;
    // the others near it are listed in findMarks, as rectangles of the document.
    Q_PROPERTY(QString findText READ findText WRITE setFindText NOTIFY findTextChanged)
    Q_PROPERTY(int findCurrent READ findCurrent WRITE setFindCurrent NOTIFY findCurrentChanged)
    Q_PROPERTY(int findCount READ findCount NOTIFY findMatchesChanged)
    Q_PROPERTY(QVariantList findMarks READ findMarks NOTIFY findMatchesChanged)
    // The selection is the current match that find selected, not one of the user's.
    Q_PROPERTY(bool selectionIsFindMatch READ selectionIsFindMatch NOTIFY selectedTextChanged)
    // The rendered text as a screen reader is to speak it, without the markdown's marks; empty
    // while no assistive technology is active, so that a reply streaming in costs nothing more.
    Q_PROPERTY(QString accessibleText READ accessibleText NOTIFY accessibleTextChanged)
    // The task boxes that a tap ticks, as a screen reader is to offer them: for each in the
    // order of the text, its "index", its task's "text", whether it is "checked" and the
    // "position" of its glyph in the document. Empty while no assistive technology is active.
    Q_PROPERTY(
        QVariantList accessibleCheckboxes READ accessibleCheckboxes NOTIFY accessibleTextChanged)

public:
    explicit MarkdownViewModel(QObject* parent = nullptr);
    ~MarkdownViewModel() override;

    QQuickTextDocument* textDocument() const { return textDocument_; }
    void setTextDocument(QQuickTextDocument* document);
    const QString& markdown() const { return markdown_; }
    void setMarkdown(const QString& markdown);
    const QList<bool>& checkboxStates() const { return checkboxStates_; }
    void setCheckboxStates(const QList<bool>& states);
    bool checkboxesEnabled() const { return checkboxesEnabled_; }
    void setCheckboxesEnabled(bool enabled);
    Qt::LayoutDirection direction() const { return direction_; }
    void setDirection(Qt::LayoutDirection direction);
    const QColor& linkColor() const { return linkColor_; }
    void setLinkColor(const QColor& color);
    const QColor& codeColor() const { return codeColor_; }
    void setCodeColor(const QColor& color);
    const QColor& ruleColor() const { return ruleColor_; }
    void setRuleColor(const QColor& color);
    qreal textScale() const { return textScale_; }
    void setTextScale(qreal scale);
    bool isRtl() const { return renderer_.isRtl(); }
    qreal trailingMargin() const { return trailingMargin_; }
    bool paintsFullWidth() const { return renderer_.paintsFullWidth(); }
    QString selectedText() const;
    const QString& findText() const { return findText_; }
    void setFindText(const QString& text);
    int findCurrent() const { return findCurrent_; }
    void setFindCurrent(int current);
    int findCount() const { return static_cast<int>(findMatches_.size()); }
    const QVariantList& findMarks() const { return findMarks_; }
    bool selectionIsFindMatch() const {
        return findSelected_ && *findSelected_ == std::pair(selectionStart_, selectionEnd_);
    }
    QString accessibleText() const;
    QVariantList accessibleCheckboxes() const;
    // The view's selection, both ends at once: a render moves both, and a selection read
    // between the two moves would be a stretch the user never selected.
    Q_INVOKABLE void setSelection(int start, int end);

    // A tap on the anchor `href`: a link asks to be followed, a checkbox to be toggled; an
    // embed does nothing.
    Q_INVOKABLE void activate(const QString& href);
    // Asks for checkbox `index` to be toggled, as a tap on it does.
    Q_INVOKABLE void toggleCheckbox(int index);
    // The anchor of the character after the text position `position`, or an empty text: what
    // Enter at the caret activates.
    Q_INVOKABLE QString anchorAtPosition(int position) const;
    // Puts the selection's plain text (link texts included) or `text` on the clipboard.
    Q_INVOKABLE void copySelection() const;
    Q_INVOKABLE static void copyText(const QString& text);
    Q_INVOKABLE QString codeBlockAt(int position) const;
    // The pointer at `position` of the document: the pointing hand where a tap does something,
    // the forbidden pointer over an embed, the text pointer elsewhere.
    Q_INVOKABLE Qt::CursorShape cursorShapeAt(QPointF position) const;

    // Called by the view once it is complete: a text view fills its document from its own text
    // when it completes, which would wipe an earlier render.
    Q_INVOKABLE void start();

    void classBegin() override {}
    void componentComplete() override {}

signals:
    void textDocumentChanged();
    void markdownChanged();
    void checkboxStatesChanged();
    void checkboxesEnabledChanged();
    void directionChanged();
    void themeChanged();
    void rendered();
    void selectedTextChanged();
    void accessibleTextChanged();
    void linkTapped(const QString& url);
    void findTextChanged();
    void findCurrentChanged();
    void findMatchesChanged();
    // The current match was selected; `rect` is where it is in the document, to scroll to.
    void findCurrentShown(QRectF rect);
    void checkboxToggled(int index, bool newValue, const QString& itemText);

private:
    void accessibilityActiveChanged(bool active) override;
    void redrawAllBlocksOnce();
    void applyTheme();
    void render();
    // Renders at the start of the window's next frame: however many changes arrive between two
    // frames (a reply streaming in), the document is rebuilt once. The first render is at once,
    // so that a new view has its size before it is laid out.
    void scheduleRender();
    void renderWithNextFrame(QQuickWindow* window);
    void observeViewportIfLarge(const QTextDocument& document);
    void findMatches();
    void showFindCurrent();
    QRectF matchRect(int start, int end) const;

    // The light marks around the current match: a common word in a long text has thousands.
    static constexpr int maxFindMarks = 200;

    // The size, in characters, from which Qt's own text views draw only what is in view.
    static int largeDocument();

    QPointer<QQuickTextDocument> textDocument_;
    QString markdown_;
    QList<bool> checkboxStates_;
    bool checkboxesEnabled_ = false;
    Qt::LayoutDirection direction_ = Qt::LayoutDirectionAuto;
    QColor linkColor_;
    QColor codeColor_;
    QColor ruleColor_;
    qreal textScale_ = 1.0;
    qreal trailingMargin_ = 0;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    bool complete_ = false;
    bool accessibilityActive_ = false;
    bool rendered_ = false;
    bool renderPending_ = false;
    bool waitedForWidth_ = false;
    MarkdownRenderer renderer_;
    QString findText_;
    int findCurrent_ = -1;
    // What the document reads as, read at the first search after each render.
    std::optional<RenderedText> findSource_;
    std::vector<std::pair<int, int>> findMatches_;
    QVariantList findMarks_;
    // The match this view selected, taken back once it is not the current one.
    std::optional<std::pair<int, int>> findSelected_;
};
