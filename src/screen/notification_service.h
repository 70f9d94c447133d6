#pragma once

#include "resilience/clock.h"

#include <QObject>
#include <QQueue>
#include <QString>

#include <memory>
#include <optional>

// The message bars at the bottom of the window: one shows at a time for a few seconds, later ones
// wait their turn.
class NotificationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY currentChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)

public:
    static constexpr std::chrono::milliseconds kShowFor{4000};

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

    // Closes the bar on screen and shows the next one, if any.
    Q_INVOKABLE void dismiss();
    // Drops the bar on screen and every waiting one.
    void clear();

    const std::optional<Bar>& current() const { return current_; }
    int waiting() const { return static_cast<int>(queue_.size()); }

    bool visible() const { return current_.has_value(); }
    // "error", "success" or "info", for the view's colours.
    QString kind() const;
    QString text() const { return current_ ? current_->text : QString(); }

signals:
    void currentChanged();

private:
    void show(Bar bar);
    void showNext();

    Clock& clock_;
    std::optional<Bar> current_;
    QQueue<Bar> queue_;
    std::shared_ptr<Timer> timer_;
};
