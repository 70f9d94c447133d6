// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "clock/clock.h"
#include "format/label_text.h"

#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>

#include <memory>
#include <optional>

// The message bars at the bottom of the window (one shows at a time for a few seconds, later ones
// wait their turn) and the log viewer dialog.
class NotificationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY currentChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(bool logsVisible READ logsVisible NOTIFY logsChanged)
    Q_PROPERTY(QString logsText READ logsText NOTIFY logsChanged)
    Q_PROPERTY(QString logFilePath READ logFilePath NOTIFY logsChanged)
    Q_PROPERTY(QString logsLocation READ logsLocation NOTIFY logsChanged)

public:
    static constexpr std::chrono::milliseconds kShowFor{4000};
    // A bar floats over the input for a few seconds: a few lines of its text are all it shows.
    static constexpr LabelBounds kBarBounds{.characters = 400, .lines = 4};

    enum class Kind { Error, Success, Info };
    struct Bar {
        Kind kind;
        QString text;
        friend bool operator==(const Bar&, const Bar&) = default;
    };

    explicit NotificationService(Clock& clock, QObject* parent = nullptr);

    void showError(const QString& message) { show({Kind::Error, message}); }
    void showSuccess(const QString& message) { show({Kind::Success, message}); }
    void showInfo() { show({Kind::Info, QStringLiteral("Log file path copied to clipboard")}); }

    // Opens the log viewer with the log's recent lines.
    void showLogs();
    Q_INVOKABLE void closeLogs();
    // Puts the log file's path on the clipboard and says so; the viewer stays open.
    Q_INVOKABLE void copyLogPath();
    // How text reaches the clipboard; the window sets it.
    std::function<void(const QString&)> copyToClipboard;

    // Closes the bar on screen and shows the next one, if any.
    Q_INVOKABLE void dismiss();
    // Drops the bar on screen and every waiting one.
    void clear();

    const std::optional<Bar>& current() const { return current_; }
    int waiting() const { return static_cast<int>(queue_.size()); }

    bool visible() const { return current_.has_value(); }
    // "error", "success" or "info", for the view's colours.
    QString kind() const;
    QString text() const { return current_ ? labelText(current_->text, kBarBounds) : QString(); }
    bool logsVisible() const { return logsVisible_; }
    const QString& logsText() const { return logsText_; }
    // Empty when there is no log file.
    QString logFilePath() const { return logFilePath_.value_or(QString()); }
    // The viewer's note on where the logs are: the log file's folder, else the folder the program
    // would write them to.
    QString logsLocation() const;

signals:
    void currentChanged();
    void logsChanged();

private:
    void show(Bar bar);
    void showNext();

    Clock& clock_;
    std::optional<Bar> current_;
    QQueue<Bar> queue_;
    std::shared_ptr<Timer> timer_;
    bool logsVisible_ = false;
    QString logsText_;
    std::optional<QString> logFilePath_;
};
