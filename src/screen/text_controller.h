#pragma once

#include <QObject>
#include <QString>

// The text of one input field, owned by the screen so that the screen's actions read and clear
// it while the view only mirrors it.
class TextController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    using QObject::QObject;

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void clear() { setText({}); }

signals:
    void textChanged();

private:
    QString text_;
};
