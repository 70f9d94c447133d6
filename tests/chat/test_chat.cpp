// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "chat/conversation_info.h"
#include "chat/conversation_service.h"
#include "chat/json_type_error.h"
#include "chat/message_service.h"
#include "chat/progress_state_service.h"

#include <QRegularExpression>
#include <QTest>

#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Checks the chat data classes with no window and no service: parsing a conversation, the message
// entry, the two stores and the rule for the bottom progress display. The tests share no state,
// since each builds its own objects. They set a store's fields directly, call one method and read
// the fields back. A slot whose name ends in _data fills a table, and the slot of the same name
// without that ending runs once for each row. The helper here makes entries for the store tests;
// without an id argument the entry has none, which leaves it to the store to give one.
std::shared_ptr<ChatMessage> entry(const QString& type, std::optional<QString> id = std::nullopt) {
    return std::make_shared<ChatMessage>(
        ChatMessageFields{.isUser = false, .type = type, .id = std::move(id), .text = "x"});
}

} // namespace

// A new test needs no registration: Qt Test runs each private slot as a test, apart from the _data
// slots and reserved names such as init and cleanup.
class TestChat : public QObject {
    Q_OBJECT

private slots:
    // The last three columns are expected results. Rows with ok false still fill them, because a
    // row must give a value for each column, but the test returns before reading them.
    void conversationFromJson_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("unread");

        // A missing name falls back to "Conversation " and the id, and a missing unread count to
        // 0.
        QTest::newRow("only id") << R"({"id":7})" << true << 7LL << "Conversation 7" << 0LL;
        // An explicit null counts as a missing key for these three, whereas a null id is refused
        // further down.
        QTest::newRow("nulls") << R"({"id":7,"name":null,"created_at":null,"unread":null})" << true
                               << 7LL << "Conversation 7" << 0LL;
        QTest::newRow("full") << R"({"id":7,"name":"Plans","created_at":"2024-01-01","unread":3})"
                              << true << 7LL << "Plans" << 3LL;
        // Unknown keys are passed over whatever their type, a negative id is accepted, and a name
        // outside ASCII survives the way through UTF-8.
        QTest::newRow("other keys")
            << R"({"x":[1],"id":-2,"name":"ä"})" << true << -2LL << "ä" << 0LL;
        QTest::newRow("id as text") << R"({"id":"7"})" << false << 0LL << "" << 0LL;
        QTest::newRow("id missing") << R"({"name":"a"})" << false << 0LL << "" << 0LL;
        QTest::newRow("id null") << R"({"id":null})" << false << 0LL << "" << 0LL;
        // 7.0 and 7e0 equal 7 in value, yet both are refused: the id has to be written as an
        // integer.
        QTest::newRow("id fraction") << R"({"id":7.0})" << false << 0LL << "" << 0LL;
        QTest::newRow("id exponent") << R"({"id":7e0})" << false << 0LL << "" << 0LL;
        // This is 2^63, one more than a qint64 can hold. It must fail rather than wrap round to a
        // negative id.
        QTest::newRow("id too large")
            << R"({"id":9223372036854775808})" << false << 0LL << "" << 0LL;
        // No column holds the creation date, but a wrong type there still makes the whole object
        // fail.
        QTest::newRow("created_at number")
            << R"({"id":7,"created_at":5})" << false << 0LL << "" << 0LL;
        QTest::newRow("name number") << R"({"id":7,"name":5})" << false << 0LL << "" << 0LL;
        QTest::newRow("unread text") << R"({"id":7,"unread":"3"})" << false << 0LL << "" << 0LL;
        QTest::newRow("not an object") << R"([7])" << false << 0LL << "" << 0LL;
        // The name is pasted in unescaped, so it must not contain quotes or backslashes.
        const auto named = [](const QString& name) {
            return "{\"id\":7,\"name\":\"" + name + "\"}";
        };
        // 200 UTF-16 units is the longest name kept whole, without an ellipsis.
        QTest::newRow("a name at the shown length")
            << named(QString(200, 'a')) << true << 7LL << QString(200, 'a') << 0LL;
        // The ellipsis comes on top of the 200 units, so a cut name is 201 long.
        QTest::newRow("a huge name is cut") << named(QString(20'000'000, 'a')) << true << 7LL
                                            << QString(200, 'a') + "\u2026" << 0LL;
        // The emoji takes two UTF-16 units, at indexes 199 and 200, so a cut after 200 units would
        // leave half of it. The cut moves back to 199. \U reads exactly eight digits, so the b
        // after them is a letter of its own.
        QTest::newRow("a cut keeps characters whole")
            << named(QString(199, 'a') + "\U0001F600b") << true << 7LL
            << QString(199, 'a') + "\u2026" << 0LL;
        // The limit counts UTF-16 units, not bytes: 200 of these signs take 600 bytes in UTF-8 and
        // are still kept.
        QTest::newRow("a name of wide characters")
            << named(QString(300, QChar(0x20AC))) << true << 7LL
            << QString(200, QChar(0x20AC)) + "\u2026" << 0LL;
    }

    void conversationFromJson() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        // Parsing stays outside the expected exception, so the text of each row must be valid JSON
        // and only fromJson() can give the JsonTypeError.
        const Json object = Json::parse(json.toStdString());
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, ConversationInfo::fromJson(object));
            return;
        }
        const ConversationInfo info = ConversationInfo::fromJson(object);
        QTEST(info.id, "id");
        QTEST(info.name, "name");
        QTEST(info.unread, "unread");
    }

    void messageSettersBumpRevisionOnlyOnChange() {
        ChatMessage message(ChatMessageFields{.type = "assistant_streaming", .text = "a"});
        const auto start = message.revision();
        // Both setters are given the value already held, so neither may move the revision.
        message.setType("assistant_streaming");
        message.setText("a");
        QCOMPARE(message.revision(), start);
        message.appendText(u"b");
        message.setId("one");
        message.setId("two");
        QCOMPARE(message.text(), QString("ab"));
        QCOMPARE(message.id(), std::optional<QString>("one"));
        // Two calls count, the append and the first id. The second setId() is ignored, because an
        // id once set stays.
        QCOMPARE(message.revision(), start + 2);
    }

    void copiesOwnTheirJsonValues() {
        ChatMessage original(
            ChatMessageFields{.type = "tool_request", .toolInfo = Json{{"tools", 1}}, .text = "t"});
        ChatMessage copy(original);
        // If the copy shared its JSON with the original, this change would show up in both.
        copy.updateToolInfo([](Json& info) { info["tools"] = 2; });
        QVERIFY(original.toolInfo()->at("tools") == 1);
        QVERIFY(copy.toolInfo()->at("tools") == 2);
        // Assignment has to replace JSON that the target already owns, taking 2 back to 1.
        copy = original;
        QVERIFY(copy.toolInfo()->at("tools") == 1);

        ChatMessage plain(ChatMessageFields{.type = "assistant", .text = "x"});
        QVERIFY(!plain.toolInfo() && !plain.approvalData() && !plain.tokenUsage());
        // An entry made without any JSON values can still be given one later, and that must not
        // make another appear.
        plain.setTokenUsage(Json{{"new_tokens", 3}});
        QVERIFY(plain.tokenUsage()->at("new_tokens") == 3);
        QVERIFY(!plain.toolInfo());
    }

    // Time stamps are kept packed when they can be, else whole; either way they read back as
    // given, also after a change from one form to the other.
    void timestampsReadBackAsGiven_data() {
        // The column holds an optional so that an absent time stamp and an empty one stay
        // different cases.
        QTest::addColumn<std::optional<QString>>("timestamp");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>("");
        QTest::newRow("UTC") << std::optional<QString>("2024-05-02T10:00:00Z");
        QTest::newRow("32 characters")
            << std::optional<QString>("2024-05-02T10:00:00.123456+00:00");
        QTest::newRow("33 characters")
            << std::optional<QString>("2024-05-02T10:00:00.1234567+00:00");
        QTest::newRow("negative offset") << std::optional<QString>("2024-05-02T10:00:00-05:00");
        QTest::newRow("a space") << std::optional<QString>("2024-05-02 10:00:00");
        QTest::newRow("the service's form") << std::optional<QString>("2024-05-02 10:00:00.123456");
        // Leading, doubled and trailing spaces must all come back, so nothing may be trimmed or
        // normalised.
        QTest::newRow("spaces around") << std::optional<QString>(" 2024-05-02  10:00:00 ");
        // One text holds both a T and a space as separators, and neither may turn into the other.
        QTest::newRow("a space and a T") << std::optional<QString>("2024-05-02T10:00:00 +02:00");
        QTest::newRow("lower case") << std::optional<QString>("2024-05-02t10:00:00z");
        QTest::newRow("other text") << std::optional<QString>("yesterday ä😀");
    }

    void timestampsReadBackAsGiven() {
        QFETCH(std::optional<QString>, timestamp);
        ChatMessage message(ChatMessageFields{.type = "user", .text = "x", .timestamp = timestamp});
        QCOMPARE(message.timestamp(), timestamp);
        // Each row is changed to an ISO form, a form with a space, free text and none, and back
        // again, so changes of form are covered in both directions.
        for (const std::optional<QString>& other :
             {std::optional<QString>("1999-12-31T23:59:59Z"),
              std::optional<QString>("1999-12-31 23:59:59.000001"), std::optional<QString>("t"),
              std::optional<QString>()}) {
            // A new copy for each round makes every change start from the row's own value, not
            // from what the last round left.
            ChatMessage changed(message);
            changed.setTimestamp(other);
            QCOMPARE(changed.timestamp(), other);
            changed.setTimestamp(timestamp);
            QCOMPARE(changed.timestamp(), timestamp);
            // Changing the time stamp must leave the entry's other values alone.
            QCOMPARE(changed.text(), QString("x"));
        }
    }

    // A million history entries each holding its time stamp apart cost a quarter of a gigabyte:
    // the service's own form packs into the entry as the ISO forms do.
    void timestampsTakeNoHeapOfTheirOwn_data() {
        QTest::addColumn<QString>("timestamp");
        QTest::newRow("the service's form") << "2024-05-02 10:00:00.123456";
        QTest::newRow("with an offset") << "2024-05-02 10:00:00+02:00";
        QTest::newRow("ISO, 32 characters") << "2024-05-02T10:00:00.123456+00:00";
    }

    void timestampsTakeNoHeapOfTheirOwn() {
#if defined(__GLIBC__)
        QFETCH(QString, timestamp);
        constexpr int kEntries = 1000;
        // Heap bytes per entry, the entry's text included.
        const auto heapBytes = [](const std::optional<QString>& stamp) {
            std::vector<ChatMessage> entries;
            // Reserving before the first reading keeps the vector's own buffer out of the figure
            // and prevents regrowth in the loop. Only what the entries allocate outside themselves
            // is counted.
            entries.reserve(kEntries);
            // This figure covers more than the entries, so nothing else may allocate or free
            // between the two readings.
            const std::size_t before = mallinfo2().uordblks;
            for (int i = 0; i < kEntries; ++i) {
                entries.emplace_back(
                    ChatMessageFields{.type = "user", .text = "x", .timestamp = stamp});
            }
            // The second reading happens before the vector is destroyed, while the entries still
            // hold their memory.
            return static_cast<double>(mallinfo2().uordblks - before) / kEntries;
        };
        const double plain = heapBytes(std::nullopt);
        // The difference cancels what both kinds of entry allocate. The 8 bytes of slack are an
        // average: 8000 bytes over 1000 entries, far too little for a separate block each.
        const double stamped = heapBytes(timestamp);
        // Held apart, a time stamp costs its extras and its text: over 200 bytes.
        QVERIFY2(
            stamped < plain + 8,
            qPrintable(
                QString("%1 bytes an entry, %2 without a time stamp").arg(stamped).arg(plain)));
#else
        QSKIP("the heap's figures come from glibc");
#endif
    }

    void typesReadBackAsGiven() {
        // The empty type and "User", which differs from "user" only in case, must come back
        // exactly as given and not be matched to a similar type.
        for (const QString type :
             {"user", "assistant_streaming", "compressed_context", "system", "", "User"}) {
            ChatMessage message(ChatMessageFields{.type = type, .text = "x"});
            QCOMPARE(message.type(), type);
            message.setType("tool_result");
            QCOMPARE(message.type(), QString("tool_result"));
            message.setType(type);
            QCOMPARE(message.type(), type);
            QCOMPARE(ChatMessage(message).type(), type);
        }
    }

    // A fresh id is made on its first read; until then no id matches the entry.
    void aFreshIdIsMadeOnceAndKept() {
        ChatMessage message(ChatMessageFields{.type = "user", .freshId = true, .text = "x"});
        QVERIFY(!message.knownId());
        const auto revision = message.revision();
        // An entry that was promised a fresh id refuses this one, even though its own has not been
        // made yet.
        message.setId("set later");
        const std::optional<QString> id = message.id();
        // 36 characters are 32 hex digits and 4 hyphens, a UUID without braces.
        QVERIFY(id && id->size() == 36);
        QVERIFY(!message.hasId("set later"));
        QCOMPARE(message.knownId(), id);
        QCOMPARE(message.id(), id);
        QVERIFY(message.hasId(*id));
        // Making the id on a read does not count as a change, and neither does the refused
        // setId().
        QCOMPARE(message.revision(), revision);

        ChatMessage unread(ChatMessageFields{.type = "user", .freshId = true, .text = "x"});
        // The copy is taken before any id was read, yet both must end up with the same one.
        const ChatMessage copy(unread);
        QVERIFY(copy.id() && copy.id() == unread.id());

        ChatMessage none(ChatMessageFields{.type = "user", .text = "x"});
        // Having no id is not the same as having an empty one: even a null string must not match.
        QVERIFY(!none.id() && !none.hasId(QString()));
    }

    void addMessageGivesFreshIdsNewestFirst() {
        MessageService store;
        store.addMessage(entry("user"));
        store.addMessage(entry("user"));
        store.addMessage(entry("system", "kept"));
        QCOMPARE(store.messages.size(), 3);
        // New entries go to the front, so index 0 is the last one added, and an id that came with
        // the entry is left as it was.
        QCOMPARE(*store.messages[0]->id(), QString("kept"));
        // The fixed 4 is the UUID's version, for random ones, and 8, 9, a or b its variant.
        const QRegularExpression uuid4(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QVERIFY(uuid4.match(*store.messages[1]->id()).hasMatch());
        QVERIFY(uuid4.match(*store.messages[2]->id()).hasMatch());
        QVERIFY(*store.messages[1]->id() != *store.messages[2]->id());
    }

    void finalizeAndClear() {
        MessageService store;
        // With no entries there is nothing to retype, and the call must not add one.
        store.finalizeStreamingMessage();
        QVERIFY(store.messages.isEmpty());

        // The newest entry is not a streaming one, so finalizing only clears the streaming id and
        // text. Its type and revision stay.
        store.messages.prepend(entry("assistant"));
        store.streamingMessageId = "m1";
        store.streamingText = "partial";
        const auto before = store.messages[0]->revision();
        store.finalizeStreamingMessage();
        QCOMPARE(store.messages[0]->type(), QString("assistant"));
        QCOMPARE(store.messages[0]->revision(), before);
        QVERIFY(!store.streamingMessageId);
        QVERIFY(store.streamingText.isEmpty());

        store.messages.prepend(entry("assistant_streaming"));
        store.finalizeStreamingMessage();
        QCOMPARE(store.messages[0]->type(), QString("assistant"));

        store.streamingMessageId = "m2";
        store.pendingToolCallIds.insert("call");
        store.toolMessageIds.insert("build", "entry");
        store.expandedStates.insert("entry", true);
        QVERIFY(store.hasPendingTools());
        store.clearMessages();
        QVERIFY(store.messages.isEmpty());
        // The list's storage goes with its entries: a long history leaves nothing behind.
        QCOMPARE(store.messages.capacity(), 0);
        // Clearing the list leaves the streaming id and the pending tools alone, so a full reset
        // takes more than clearMessages().
        QCOMPARE(store.streamingMessageId, std::optional<QString>("m2"));
        QVERIFY(store.hasPendingTools());
        store.clearToolState();
        QVERIFY(!store.hasPendingTools());
        QVERIFY(store.toolMessageIds.isEmpty());
        // Expanded states outlive both calls.
        QCOMPARE(store.expandedStates.size(), 1);
    }

    void unreadCountsAreTheClientsOwn() {
        ConversationService store;
        QVERIFY(store.isLoadingConversations);
        QVERIFY(store.isLoadingHistory);
        store.conversationsRefreshPending = true;
        // A conversation not seen before takes its unread count from the list, here 2 for id 5.
        store.updateConversations({{5, "a", 2}, {6, "b", 0}});
        QCOMPARE(store.unreadCounts.value(5), 2);
        QVERIFY(!store.isLoadingConversations);
        QVERIFY(!store.conversationsRefreshPending);

        store.markConversationRead(5);
        // The list now reports 4 for id 5, but a count already held wins, so it stays at the 0 set
        // by reading. Id 6 has left the list and still keeps its count.
        store.updateConversations({{5, "a", 4}});
        QCOMPARE(store.unreadCounts.value(5), 0);
        QCOMPARE(store.unreadCounts.value(6), 0);
        // value() also gives 0 for a missing key, so only contains() shows that the count was
        // kept.
        QVERIFY(store.unreadCounts.contains(6));
        QCOMPARE(store.conversations.size(), 1);

        // Id 11 is in neither the list nor the counts, so counting starts from 0.
        store.incrementUnread(11);
        QCOMPARE(store.unreadCounts.value(11), 1);

        store.unreadCounts.insert(9, 3);
        store.switchToConversation(9);
        QCOMPARE(store.currentConversationId, std::optional<qint64>(9));
        QCOMPARE(store.unreadCounts.value(9), 0);
        QVERIFY(store.isLoadingHistory);
    }

    void lookupsAndErrors() {
        ConversationService store;
        // Entries with the same id are both kept, and a lookup gives the first.
        store.updateConversations({{1, "first", 0}, {1, "second", 0}});
        QCOMPARE(store.getConversationById(1)->name, QString("first"));
        QVERIFY(!store.getConversationById(2));

        store.setLoadingConversations();
        store.conversationsRefreshPending = true;
        store.setConversationsError();
        // A failed load ends the loading state but keeps the conversations already there.
        QCOMPARE(store.conversations.size(), 2);
        QVERIFY(!store.isLoadingConversations);
        QVERIFY(!store.conversationsRefreshPending);

        // The flag starts out true, so it is lowered first to show that startReloading() raises
        // it.
        store.isLoadingHistory = false;
        store.startReloading();
        QVERIFY(store.isLoadingHistory);
        QVERIFY(store.conversationsRefreshPending);
    }

    void bottomProgress_data() {
        // Queries: reconnecting, rate limited, server error, streaming, pending tools.
        QTest::addColumn<QString>("queries");
        QTest::addColumn<bool>("connecting");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<bool>("shown");
        // Each digit answers one query, in the order given above, with 1 for true.
        QTest::newRow("idle") << "00000" << false << false << false;
        QTest::newRow("connecting") << "00000" << true << false << true;
        QTest::newRow("streaming") << "00010" << false << false << true;
        QTest::newRow("pending tools") << "00001" << false << false << true;
        QTest::newRow("processing") << "00000" << false << true << true;
        // Rate limiting, reconnecting and a server error each hide the progress, whatever else is
        // going on.
        QTest::newRow("rate limited wins") << "01000" << false << true << false;
        QTest::newRow("reconnecting wins") << "10011" << true << true << false;
        QTest::newRow("server error wins") << "00110" << true << false << false;
    }

    void bottomProgress() {
        QFETCH(QString, queries);
        // The inner lambda copies the index and the string, because the service calls it after
        // query() has returned. A captured reference to i would dangle by then.
        const auto query = [queries](int i) { return [=] { return queries[i] == '1'; }; };
        ProgressStateService progress(query(0), query(1), query(2), query(3), query(4));
        QFETCH(bool, connecting);
        QFETCH(bool, processing);
        progress.isConnecting = connecting;
        progress.isProcessing = processing;
        QTEST(progress.shouldShowBottomProgress(), "shown");
    }
};

// The guiless main creates only a core application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestChat)
#include "test_chat.moc"
