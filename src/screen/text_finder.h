// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <tuple>
#include <vector>

// One text that a row shows, as the user reads it. `name` tells the view which of the row's
// texts it is ("text", "title", "arguments:0", ...).
struct SearchField {
    QString name;
    QString text;
    friend bool operator==(const SearchField&, const SearchField&) = default;
};

// A list model whose rows can be searched without their views: each row says what it shows.
class SearchSource {
public:
    // Who the row is and how far it has changed: its texts are read again only when one of the
    // two differs from the last reading.
    struct RowKey {
        const void* identity = nullptr;
        std::uint64_t revision = 0;
        friend bool operator==(const RowKey&, const RowKey&) = default;
    };
    virtual RowKey searchKey(int row) const = 0;
    virtual QList<SearchField> searchFields(int row) const = 0;

protected:
    ~SearchSource() = default;
};

// Find in a list: the matches of a text, ignoring case and diacritics, over every row of a model in
// row order, whether its view is built or not, and the one the user is at. The count follows the
// rows as they come, go and change while the finder is open; the current match stays on the same
// text of the same row as long as it is there. The texts of the rows are read once per revision,
// and only while the finder is open.
class TextFinder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // What the views mark: the query while the finder is open, else nothing.
    Q_PROPERTY(QString markedText READ markedText NOTIFY markedTextChanged)
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)
    // "3 of 12", "No results", or nothing before a query is typed.
    Q_PROPERTY(QString countText READ countText NOTIFY resultsChanged)
    // The current match: its row (-1 with none), the row's text it is in, and which match of that
    // text it is, counted from 0.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY resultsChanged)
    Q_PROPERTY(QString currentField READ currentField NOTIFY resultsChanged)
    Q_PROPERTY(int currentOccurrence READ currentOccurrence NOTIFY resultsChanged)
    // The text of the current match as the row shows it: what Ctrl+C copies from the find field.
    Q_PROPERTY(QString currentText READ currentText NOTIFY resultsChanged)

public:
    // `model` is the SearchSource.
    TextFinder(QAbstractItemModel& model, const SearchSource& source, QObject* parent = nullptr);

    bool isOpen() const { return open_; }
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    QString markedText() const { return open_ ? query_ : QString(); }
    int count() const { return static_cast<int>(matches_.size()); }
    QString countText() const;
    int currentRow() const;
    QString currentField() const;
    int currentOccurrence() const;
    QString currentText() const;

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    // Wrap around at the ends.
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

    // Brings the matches up to date with the rows at once; otherwise they are, at the latest, at
    // the next turn of the event loop after a change.
    void update();

signals:
    void isOpenChanged();
    // Asked to open, also when it was open: the bar takes the keyboard.
    void opened();
    void queryChanged();
    void markedTextChanged();
    void resultsChanged();
    // The user went to a match (typing, Next, Previous): the view brings it into sight.
    void currentMoved();

private:
    struct Match {
        int row = 0;
        int field = 0;
        int occurrence = 0;
    };
    struct Row {
        SearchSource::RowKey key;
        bool read = false;
        bool dirty = true;
        QList<SearchField> fields;
        QStringList folded;      // the fields' texts as find compares them
        std::vector<int> counts; // matches per field
    };
    void watch();
    void markDirty(int first, int last);
    void scheduleUpdate();
    void recount(Row& row) const;
    void rebuild(bool keepCurrent);
    void noteCurrent();
    // resultsChanged, when what the bar shows of them changed.
    void announce();
    void move(int step);

    QAbstractItemModel& model_;
    const SearchSource& source_;
    bool open_ = false;
    QString query_;
    QString key_; // the query as find compares it
    std::vector<Row> rows_;
    std::vector<Match> matches_;
    int current_ = -1;
    // Who the current match belongs to, kept across changes of the rows.
    const void* currentIdentity_ = nullptr;
    QString currentField_;
    std::tuple<QString, int, QString, int> shown_{QString(), -1, QString(), -1};
    bool updateQueued_ = false;
    bool queryChanged_ = false;
};
