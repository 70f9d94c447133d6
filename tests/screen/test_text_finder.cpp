// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Find in a conversation, over the message list as the views see it: what each kind of entry
// offers to the search, the order of the matches, and a count and a current match that follow
// the rows while the finder is open.
#include "clock/manual_clock.h"
#include "screen/message_list_model.h"
#include "screen/text_finder.h"

#include <QSignalSpy>
#include <QTest>

namespace {

std::shared_ptr<ChatMessage> entry(const QString& text, const QString& type = "assistant") {
    return std::make_shared<ChatMessage>(
        ChatMessageFields{.isUser = type == "user", .type = type, .freshId = true, .text = text});
}

QStringList fieldsOf(const QList<SearchField>& fields) {
    QStringList out;
    for (const SearchField& field : fields)
        out << field.name + "=" + field.text;
    return out;
}

// The store, its list and a finder over it, as the timeline has them.
struct Fixture {
    ManualClock clock;
    MessageService store;
    MessageListModel model{store, clock};
    TextFinder finder{model, model};

    // Newest first, as the store holds them.
    void show(const QStringList& texts) {
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            store.addMessage(entry(*it));
        model.sync();
    }
    void settle() {
        model.sync();
        finder.update();
    }
    // The text of the entry the current match is in.
    QString currentEntry() const {
        return model.data(model.index(finder.currentRow()), MessageListModel::TextRole).toString();
    }
};

} // namespace

class TestTextFinder : public QObject {
    Q_OBJECT

private slots:
    // What the search reads of each kind: what its view shows, markdown as it reads rendered,
    // and nothing of the program's own fixed labels.
    void whatEachKindOffers_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("toolInfo");
        QTest::addColumn<QVariant>("approvalData");
        QTest::addColumn<QStringList>("fields");
        const QVariant none;
        const auto json = [](const Json& value) {
            return QVariant::fromValue(QString::fromStdString(value.dump()));
        };
        QTest::newRow("user") << "user"
                              << "Hello **world**, see [this](http://x)" << none << none
                              << QStringList{"text=Hello world, see this"};
        QTest::newRow("assistant")
            << "assistant"
            << "# Plan\n\n- one\n- two" << none << none << QStringList{"text=Plan\n• one\n• two"};
        QTest::newRow("streaming")
            << "assistant_streaming"
            << "Half a `reply`" << none << none << QStringList{"text=Half a reply"};
        QTest::newRow("another kind") << "summary"
                                      << "*kept*" << none << none << QStringList{"text=kept"};
        QTest::newRow("tool request")
            << "tool_request"
            << "Looking it up"
            << json({{"tools",
                      {{{"tool", "read_file"}, {"input", {{"path", "notes/a.md"}}}},
                       {{"tool", "web_search"}, {"input", "{\"qu"}}}}})
            << none
            << QStringList{
                   "title=(Read File, Web Search)...", "text=Looking it up", "name:0=Read File",
                   "arguments:0=Path: notes/a.md",     "name:1=Web Search",  "arguments:1={\"qu"};
        QTest::newRow("tool request without tools")
            << "tool_request"
            << "" << none << none << QStringList{"title=Using a tool..."};
        QTest::newRow("tool result as json")
            << "tool_result"
            << "{\"lines\": 3}" << json({{"tool", "read_file"}, {"is_error", false}}) << none
            << QStringList{"title=Read File (Success)", "result=Lines: 3"};
        QTest::newRow("failed tool result")
            << "tool_result"
            << "No such *file*" << json({{"tool", "read_file"}, {"is_error", true}}) << none
            << QStringList{"title=Read File (Error)", "result=No such file"};
        QTest::newRow("approval request")
            << "tool_approval_request"
            << "Tool approval needed for send_mail" << none
            << json({{"tool_call_id", "c1"},
                     {"tool_name", "send_mail"},
                     {"arguments", {{"to", "ada@example.com"}}}})
            << QStringList{"approval=send_mail needs approval to execute.",
                           "arguments=To: ada@example.com"};
        QTest::newRow("error") << "error"
                               << "Error sending *message*" << none << none
                               << QStringList{"text=Error sending *message*"};
        QTest::newRow("info") << "info"
                              << "Reconnected" << none << none << QStringList{"text=Reconnected"};
        QTest::newRow("compressed context") << "compressed_context"
                                            << "hidden" << none << none << QStringList{};
    }
    void whatEachKindOffers() {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QVariant, toolInfo);
        QFETCH(QVariant, approvalData);
        QFETCH(QStringList, fields);
        const auto parse = [](const QVariant& value) -> std::optional<Json> {
            if (!value.isValid())
                return std::nullopt;
            return Json::parse(value.toString().toStdString());
        };
        Fixture f;
        f.store.addMessage(
            std::make_shared<ChatMessage>(ChatMessageFields{.type = type,
                                                            .freshId = true,
                                                            .toolInfo = parse(toolInfo),
                                                            .approvalData = parse(approvalData),
                                                            .text = text}));
        f.model.sync();
        QCOMPARE(fieldsOf(f.model.searchFields(0)), fields);
    }

    // Matches run from the newest entry to the oldest, and within an entry in reading order;
    // Next and Previous wrap around.
    void matchesRunNewestFirst() {
        Fixture f;
        f.show({"a Cat and a cat", "no match", "CAT"});
        QSignalSpy moved(&f.finder, &TextFinder::currentMoved);
        QSignalSpy results(&f.finder, &TextFinder::resultsChanged);
        f.finder.open();
        // The first text typed finds nothing: the count says so.
        f.finder.setQuery("z");
        QCOMPARE(f.finder.countText(), QString("No results"));
        QCOMPARE(results.size(), 1);
        f.finder.setQuery("cat");
        QCOMPARE(f.finder.countText(), QString("1 of 3"));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(f.currentEntry(), QString("a Cat and a cat"));
        QCOMPARE(f.finder.currentText(), QString("Cat"));

        const QList<std::tuple<QString, QString, int>> steps = {
            {"2 of 3", "a Cat and a cat", 1},
            {"3 of 3", "CAT", 0},
            {"1 of 3", "a Cat and a cat", 0},
        };
        for (const auto& [count, text, occurrence] : steps) {
            f.finder.next();
            QCOMPARE(f.finder.countText(), count);
            QCOMPARE(f.currentEntry(), text);
            QCOMPARE(f.finder.currentOccurrence(), occurrence);
        }
        f.finder.previous();
        QCOMPARE(f.finder.countText(), QString("3 of 3"));
        QCOMPARE(moved.size(), 5);

        f.finder.setQuery("dog");
        QCOMPARE(f.finder.countText(), QString("No results"));
        QCOMPARE(f.finder.currentRow(), -1);
        f.finder.next();
        QCOMPARE(f.finder.currentRow(), -1);

        f.finder.close();
        QCOMPARE(f.finder.countText(), QString());
        QCOMPARE(f.finder.markedText(), QString());
    }

    // "cafe" finds "Café" and the decomposed "café", and the copy of the match takes the text as
    // shown, its accent included.
    void diacriticsAreIgnored() {
        Fixture f;
        f.show({"Un Café noir", QString("un cafe\u0301 cre\u0300me")});
        f.finder.open();
        f.finder.setQuery("CAFE");
        QCOMPARE(f.finder.countText(), QString("1 of 2"));
        QCOMPARE(f.finder.currentText(), QString("Café"));
        f.finder.next();
        QCOMPARE(f.finder.currentText(), QString("cafe\u0301"));
        f.finder.setQuery("crème");
        QCOMPARE(f.finder.countText(), QString("1 of 1"));
    }

    // While the bar is open, a new entry, a growing reply and a removed entry change the count,
    // and the current match stays on the text it was on.
    void theCountFollowsTheRows() {
        Fixture f;
        f.show({"older cat", "oldest cat"});
        f.finder.open();
        f.finder.setQuery("cat");
        f.finder.next();
        QCOMPARE(f.currentEntry(), QString("oldest cat"));
        QSignalSpy results(&f.finder, &TextFinder::resultsChanged);

        f.store.addMessage(entry("a new cat"));
        f.settle();
        QCOMPARE(f.finder.countText(), QString("3 of 3"));
        QCOMPARE(f.currentEntry(), QString("oldest cat"));

        // A reply that streams in is counted again as it grows.
        auto reply = entry("The cat", "assistant_streaming");
        f.store.messages.prepend(reply);
        f.settle();
        QCOMPARE(f.finder.countText(), QString("4 of 4"));
        reply->setText("The cat sat on another cat");
        f.settle();
        QCOMPARE(f.finder.countText(), QString("5 of 5"));
        QCOMPARE(f.currentEntry(), QString("oldest cat"));

        // The entry of the current match goes: the match that took its place is current.
        f.store.messages.removeLast();
        f.settle();
        QCOMPARE(f.finder.countText(), QString("4 of 4"));
        QCOMPARE(f.currentEntry(), QString("older cat"));
        QVERIFY(!results.isEmpty());

        // Changes arrive without a call of their own: at the next turn of the event loop.
        f.store.addMessage(entry("cat again"));
        f.model.sync();
        QTRY_COMPARE(f.finder.count(), 5);
    }
};

QTEST_GUILESS_MAIN(TestTextFinder)
#include "test_text_finder.moc"
