// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "screen/text_controller.h"

#include <QObject>
#include <QString>

#include <functional>

// The one dialog with a single text field that the screen may have open (renaming a conversation,
// creating or renaming a note): what it shows and what its buttons do. The view only draws it.
class InputDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString submitText READ submitText NOTIFY changed)
    Q_PROPERTY(TextController* field READ field CONSTANT)
    // The field writes right to left while its text starts with a Hebrew or Arabic letter.
    Q_PROPERTY(bool fieldRightToLeft READ fieldRightToLeft NOTIFY fieldDirectionChanged)

public:
    struct Content {
        QString title;
        QString hint;
        QString submitText;
        QString text;
    };

    explicit InputDialogState(QObject* parent = nullptr);

    // Opens the dialog with a fresh field holding `content.text`; `onSubmit` runs for the submit
    // button and for Enter, and decides itself whether the dialog closes.
    void open(Content content, std::function<void()> onSubmit);
    void close();

    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel() { close(); }

    bool visible() const { return visible_; }
    const QString& title() const { return content_.title; }
    const QString& hint() const { return content_.hint; }
    const QString& submitText() const { return content_.submitText; }
    TextController* field() { return &field_; }
    bool fieldRightToLeft() const { return fieldRightToLeft_; }

signals:
    void changed();
    void fieldDirectionChanged();

private:
    bool visible_ = false;
    Content content_;
    TextController field_;
    bool fieldRightToLeft_ = false;
    std::function<void()> onSubmit_;
};
