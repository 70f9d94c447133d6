// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QObject>
#include <QString>

// The text and selection of one input field, owned by the screen so that the screen's actions
// read and change them while the view mirrors them. A selection whose ends are negative means the
// field has no cursor.
class TextController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int selectionStart READ selectionStart NOTIFY selectionChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY selectionChanged)

public:
    using QObject::QObject;

    const QString& text() const { return text_; }
    // Keeps the selection inside the new text.
    void setText(const QString& text);
    void clear() { setText({}); }

    int selectionStart() const { return selectionStart_; }
    int selectionEnd() const { return selectionEnd_; }
    // What the view reports as the user moves the cursor or selects.
    Q_INVOKABLE void setSelection(int start, int end);

    // Asks the view to give its field the keyboard focus.
    Q_INVOKABLE void requestFocus() { emit focusRequested(); }

signals:
    void textChanged();
    void selectionChanged();
    void focusRequested();

private:
    QString text_;
    int selectionStart_ = -1;
    int selectionEnd_ = -1;
};
