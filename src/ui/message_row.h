#pragma once

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The root of a message list row whose text can be long. Its text is held in C++: a text held in
// a property declared in QML lives in the QML engine's heap, so a reply that streams in would be
// copied there on every change and make the engine collect its garbage over and over, at a cost
// that grows with the reply.
class MessageRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    using QQuickItem::QQuickItem;

    const QString& text() const { return text_; }
    void setText(const QString& text);

signals:
    void textChanged();

private:
    QString text_;
};
