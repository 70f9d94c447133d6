// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "markdown/streaming_split.h"

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The root of a message list row whose text can be long. Its text is held in C++: a text held in
// a property declared in QML lives in the QML engine's heap, so a reply that streams in would be
// copied there on every change and make the engine collect its garbage over and over, at a cost
// that grows with the reply.
//
// While the row streams, a long text is shown in two views: the head, which no append changes
// any more, and the tail, which takes the appends, so that each change costs what the tail costs
// and not what the whole reply costs. Otherwise the head is the whole text and there is no tail.
class MessageRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool streaming READ streaming WRITE setStreaming NOTIFY streamingChanged)
    Q_PROPERTY(QString headText READ headText NOTIFY headTextChanged)
    Q_PROPERTY(QString tailText READ tailText NOTIFY tailTextChanged)
    Q_PROPERTY(bool hasTail READ hasTail NOTIFY tailTextChanged)
    // The direction of the whole text as the tail must show it.
    Q_PROPERTY(Qt::LayoutDirection tailDirection READ tailDirection NOTIFY tailDirectionChanged)

public:
    using QQuickItem::QQuickItem;

    const QString& text() const { return text_; }
    void setText(const QString& text);
    bool streaming() const { return streaming_; }
    void setStreaming(bool streaming);
    const QString& headText() const { return headText_; }
    const QString& tailText() const { return tailText_; }
    bool hasTail() const { return !tailText_.isEmpty(); }
    Qt::LayoutDirection tailDirection() const { return split_.headDirection(); }

    // Puts the whole text on the clipboard, however it is shown.
    Q_INVOKABLE void copyText() const;

signals:
    void textChanged();
    void streamingChanged();
    void headTextChanged();
    void tailTextChanged();
    void tailDirectionChanged();

private:
    void updateParts();

    QString text_;
    bool streaming_ = false;
    QString headText_;
    QString tailText_;
    StreamingSplit split_;
};
