// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The lists and area objects as the views see them: which rows and roles a change reports, and
// which signals a tick emits.
#include "clock/manual_clock.h"
#include "format/formatting_utils.h"
#include "screen/chat_screen_state.h"
#include "screen/conversation_list_model.h"
#include "screen/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Kind = MessageListModel::Kind;
using Role = MessageListModel::Role;

namespace {

// The text doubles as the id, so a test can address an entry by what it shows, as the
// expanded-panel check does with "5".
std::shared_ptr<ChatMessage> entry(const QString& text, const QString& type = "assistant") {
    return std::make_shared<ChatMessage>(
        ChatMessageFields{.isUser = false, .type = type, .id = text, .text = text});
}

// Reads the rows through the model from the top. The store keeps the newest entry first, so row 0
// is the latest one.
QStringList texts(const MessageListModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), MessageListModel::TextRole).toString();
    return out;
}

// Each signal as "insert 0-1", "remove 2-2", "move 3-1" or "change 0-0", in the order emitted.
class ModelLog {
public:
    // The connections name no receiver, so they last as long as the model does. Declare the log
    // after the model and do not let the model emit once the log is gone.
    explicit ModelLog(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int a, int b) { add("insert", a, b); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int a, int b) { add("remove", a, b); });
        // The end of the moved range is left out, so the text tells a whole move only for a single
        // row. The second number is the destination as Qt reports it: "move 2-0" takes row 2 to
        // the top.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int a, int, const QModelIndex&, int to) {
                             add("move", a, to);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& r) {
                             add("change", a.row(), b.row());
                             roles << r;
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { events << "reset"; });
    }
    // Hands over the events and starts anew, so each comparison covers only what came since the
    // last one. The roles are kept and have to be cleared separately.
    QStringList take() { return std::exchange(events, {}); }
    // One list for each dataChanged, in the order emitted, so it lines up with the "change"
    // events.
    QList<QList<int>> roles;

private:
    void add(const char* what, int a, int b) {
        events << QString("%1 %2-%3").arg(what).arg(a).arg(b);
    }
    QStringList events;
};

// The resident memory of this process in megabytes. The line gives kilobytes: "VmRSS: 20480 kB"
// splits into three words, of which the second over 1024 gives 20. Returns 0 where the file or the
// line is absent.
double residentMb() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.simplified().split(' ').value(1).toDouble() / 1024;
    }
    return 0;
}

// A tool call with a name of choice and a fixed input, as it stands in the "tools" list of a tool
// request.
Json tool(const char* name) {
    return Json{{"tool", name}, {"input", Json{{"path", "a.md"}}}};
}

} // namespace

// Checks the contract between the stores and what the views see. A test changes a store, has the
// model compare itself with it through sync() or an event loop turn, and then reads the signals
// and roles that came out. The signals are compared exactly, because a view redraws what they
// name: one range too many costs work, one too few leaves old text on the screen. Time comes from
// a hand-set clock, so countdowns and dots can be checked to the millisecond.
class TestScreenModels : public QObject {
    Q_OBJECT

private slots:
    void messageRowsFollowTheStore() {
        ManualClock clock;
        MessageService store;
        MessageListModel model(store, clock);
        // Watches every signal of the model for consistency with its row count and indexes, and
        // reports a failure by itself, without a check in the test.
        QAbstractItemModelTester tester(&model);
        ModelLog log(model);

        // Filled behind the model's back, newest first. The three new rows are told as one
        // insertion.
        store.messages = {entry("c"), entry("b"), entry("a")};
        model.sync();
        QCOMPARE(log.take(), QStringList({"insert 0-2"}));
        // Without a change in between, sync() must emit nothing at all.
        model.sync();
        QCOMPARE(log.take(), QStringList());

        store.addMessage(entry("d"));
        model.sync();
        QCOMPARE(log.take(), QStringList({"insert 0-0"}));

        // Two gone, one changed, one added in the same turn.
        const auto keep = store.messages[1];
        // The store holds d, c, b, a here. Removing index 2 twice takes b and then a, which has
        // moved up into its place.
        store.messages.removeAt(2);
        store.messages.removeAt(2);
        keep->setText("C");
        store.messages.prepend(entry("e"));
        model.sync();
        // The order matters, as each step counts rows in the state the previous one left: b and a
        // go from rows 2-3, e comes in at the top, and the changed entry is then at row 2, though
        // it was at row 1 before.
        QCOMPARE(log.take(), QStringList({"remove 2-3", "insert 0-0", "change 2-2"}));
        QCOMPARE(texts(model), QStringList({"e", "d", "C"}));

        // Reordered entries still show the store.
        store.messages = {store.messages[2], store.messages[0], store.messages[1]};
        model.sync();
        QCOMPARE(texts(model), QStringList({"C", "e", "d"}));

        store.clearMessages();
        model.sync();
        QCOMPARE(model.rowCount(), 0);
    }

    // Once the rows of a replaced long list are gone, its memory goes back to the system, also
    // when the rows let go of the entries after the store did.
    void aReplacedLongListLeavesLittleBehind() {
        ManualClock clock;
        MessageService store;
        MessageListModel model(store, clock);
        // Measured with the empty model in place, so that only the entries and their rows count
        // below.
        const double before = residentMb();
        QList<std::shared_ptr<ChatMessage>> list;
        for (int i = 0; i < 300'000; ++i)
            list.push_back(std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant",
                                  .freshId = true,
                                  .text = QString("entry %1 of a long conversation").arg(i),
                                  .timestamp = "2024-05-02T10:00:00Z"}));
        // Moved, so that the local list keeps no reference and the entries can go once the store
        // and the rows let go.
        store.messages = std::move(list);
        model.sync();
        QCOMPARE(model.rowCount(), 300'000);
        const double loaded = residentMb();
        // Makes sure that the list weighs enough; with a small growth, the comparison after
        // clearing would say nothing.
        QVERIFY2(loaded - before > 30, qPrintable(QString::number(loaded - before)));
        // The store drops its references first, but the rows keep the entries alive until sync().
        // This is the order in which the last release happens in the model.
        store.clearMessages();
        model.sync();
        QCOMPARE(model.rowCount(), 0);
        double after = loaded;
        // Tried repeatedly, since the memory need not be back at once. With 50 MB before and 250
        // loaded, the growth is 200, so less than 100 MB may remain in use.
        QTRY_VERIFY2(
            (after = residentMb()) - before < (loaded - before) / 4,
            qPrintable(
                QString("%1 MB before, %2 loaded, %3 after").arg(before).arg(loaded).arg(after)));
    }

    void aStreamedDeltaIsOneRowWithItsRoles() {
        ManualClock clock;
        MessageService store;
        MessageListModel model(store, clock);
        // Puts a long list below the streaming entry, so that a report reaching beyond the one
        // changed row would be noticed.
        for (int i = 0; i < 1000; ++i)
            store.addMessage(entry(QString::number(i)));
        const auto streaming = entry("", "assistant_streaming");
        store.addMessage(streaming);
        model.sync();
        // The view has drawn the row.
        QCOMPARE(model.data(model.index(0), Role::TextRole).toString(), QString());
        ModelLog log(model);
        QSignalSpy changedRows(&model, &QAbstractItemModel::dataChanged);

        // Two pieces in one turn lead to a single change of row 0. Appending emits nothing at
        // once, which keeps a fast stream from redrawing the row for each piece.
        streaming->appendText(u"Hello");
        streaming->appendText(u" world");
        QCOMPARE(changedRows.count(), 0);
        // The store's own report brings the row up to date on the next turn.
        QTRY_COMPARE(changedRows.count(), 1);
        QCOMPARE(log.take(), QStringList({"change 0-0"}));
        // Only the text and its revision are named, so a view need not evaluate the row's other
        // roles again.
        QCOMPARE(log.roles, QList<QList<int>>({{Role::RevisionRole, Role::TextRole}}));
        QCOMPARE(model.data(model.index(0), Role::TextRole).toString(), QString("Hello world"));

        // Right to left from its first strong character on.
        log.roles.clear();
        const auto hebrew = entry("", "assistant_streaming");
        store.addMessage(hebrew);
        model.sync();
        // Reads the empty text as a view would before the stream begins, so the change that
        // follows concerns a row already drawn.
        model.data(model.index(0), Role::TextRole);
        log.take();
        // The empty entry had no direction yet. These first letters are written right to left, so
        // this change names the direction as well, which the English text above did not.
        hebrew->appendText(u"שלום");
        model.sync();
        QCOMPARE(log.roles,
                 QList<QList<int>>({{Role::RevisionRole, Role::TextRole, Role::RtlRole}}));

        // An opened panel is its row's expanded role.
        log.take();
        log.roles.clear();
        store.expandedStates.insert("5", true);
        // Opening a panel changes the map of expanded states, not the entry, so the model has to
        // be told which id it was. "5" was the sixth of 1000 entries, with 994 newer ones above
        // it; the two streaming entries push it to row 996.
        model.expandedChanged("5");
        QCOMPARE(log.take(), QStringList({"change 996-996"}));
        QCOMPARE(log.roles, QList<QList<int>>({{Role::ExpandedRole}}));
        QVERIFY(model.data(model.index(996), Role::ExpandedRole).toBool());
    }

    void finishedRepliesAndApprovalsAreTold() {
        ManualClock clock;
        MessageService store;
        MessageListModel model(store, clock);
        QSignalSpy finished(&model, &MessageListModel::replyFinished);
        QSignalSpy approvals(&model, &MessageListModel::approvalRequested);
        const auto reply = entry("", "assistant_streaming");
        store.addMessage(reply);
        model.sync();
        // More text is no end: as long as the type is still the streaming one, sync() tells of no
        // finished reply.
        reply->appendText(u"Done.\nMore below.");
        model.sync();
        QCOMPARE(finished.count(), 0);
        // The change of type is what ends the reply. The signal then carries the whole text, line
        // breaks included, not just the last piece.
        reply->setType("assistant");
        model.sync();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toString(), QString("Done.\nMore below."));

        store.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
            .type = "tool_approval_request", .approvalData = Json{{"tool_name", "send_email"}}}));
        model.sync();
        QCOMPARE(approvals.count(), 1);
        QCOMPARE(approvals[0][0].toString(), QString("send_email"));
        // The finished reply is still in the list at this sync, yet it is not told a second time,
        // and the approval request does not count as a reply.
        QCOMPARE(finished.count(), 1);
    }

    void rolesOfEveryKind_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("toolInfo");
        QTest::addColumn<QVariant>("approvalData");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("approvalText");
        QTest::addColumn<QString>("callId");

        // Carries JSON through the table as text. An invalid QVariant means that the field is left
        // unset, which differs from an empty object.
        const auto json = [](const Json& value) {
            return QVariant::fromValue(QString::fromStdString(value.dump()));
        };
        const QVariant none;
        QTest::newRow("user") << "user" << none << none << int(Kind::User) << "" << false << ""
                              << "";
        QTest::newRow("other type")
            << "summary" << none << none << int(Kind::Other) << "" << false << ""
            << "";
        QTest::newRow("tool, no info") << "tool_request" << none << none << int(Kind::ToolRequest)
                                       << "Using a tool..." << false << ""
                                       << "";
        // An empty list reads like missing info, so the panel still gets a title.
        QTest::newRow("tool, empty list")
            << "tool_request" << json({{"tools", Json::array()}}) << none << int(Kind::ToolRequest)
            << "Using a tool..." << false << ""
            << "";
        QTest::newRow("one tool") << "tool_request" << json({{"tools", {tool("read_file")}}})
                                  << none << int(Kind::ToolRequest) << "Read File..." << false << ""
                                  << "";
        // A call without a name is shown as "Unknown", even if its input is not valid JSON either.
        QTest::newRow("one tool without a name")
            << "tool_request" << json({{"tools", {Json{{"input", "{"}}}}}) << none
            << int(Kind::ToolRequest) << "Unknown..." << false << ""
            << "";
        QTest::newRow("two tools")
            << "tool_request" << json({{"tools", {tool("read_file"), tool("web_search")}}}) << none
            << int(Kind::ToolRequest) << "(Read File, Web Search)..." << false << ""
            << "";
        // Two names at the most are written out. From the third on, dots take their place, however
        // many follow.
        QTest::newRow("three tools")
            << "tool_request"
            << json({{"tools", {tool("read_file"), tool("web_search"), tool("x")}}}) << none
            << int(Kind::ToolRequest) << "(Read File, Web Search, ...)..." << false << ""
            << "";
        QTest::newRow("result") << "tool_result" << json({{"tool", "read_file"}}) << none
                                << int(Kind::ToolResult) << "Read File (Success)" << false << ""
                                << "";
        QTest::newRow("failed result")
            << "tool_result" << json({{"tool", "read_file"}, {"is_error", true}}) << none
            << int(Kind::ToolResult) << "Read File (Error)" << true << ""
            << "";
        // Values of the wrong type are treated as missing rather than converted: the number 7
        // gives "Unknown", and the text "yes" does not count as an error.
        QTest::newRow("result of wrong types")
            << "tool_result" << json({{"tool", 7}, {"is_error", "yes"}}) << none
            << int(Kind::ToolResult) << "Unknown (Success)" << false << ""
            << "";
        // The sentence uses the tool's raw name, "send_email", whereas the titles of tool panels
        // turn "read_file" into "Read File".
        QTest::newRow("approval") << "tool_approval_request" << none
                                  << json({{"tool_name", "send_email"}, {"tool_call_id", "c1"}})
                                  << int(Kind::ToolApprovalRequest) << "" << false
                                  << "send_email needs approval to execute."
                                  << "c1";
        // Without data there is still a sentence to show, but the call id is empty.
        QTest::newRow("approval without data")
            << "tool_approval_request" << none << none << int(Kind::ToolApprovalRequest) << ""
            << false << "Unknown Tool needs approval to execute."
            << "";
    }

    void rolesOfEveryKind() {
        QFETCH(QString, type);
        QFETCH(QVariant, toolInfo);
        QFETCH(QVariant, approvalData);
        QFETCH(int, kind);
        ManualClock clock;
        MessageService store;
        MessageListModel model(store, clock);
        // The text is the same for each kind, so a title that differs between rows comes from the
        // type and the JSON fields alone.
        ChatMessageFields fields{.isUser = type == "user", .type = type, .text = "{\"a\": 1}"};
        if (toolInfo.isValid())
            fields.toolInfo = Json::parse(toolInfo.toString().toStdString());
        if (approvalData.isValid())
            fields.approvalData = Json::parse(approvalData.toString().toStdString());
        store.addMessage(std::make_shared<ChatMessage>(fields));
        model.sync();
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row, Role::KindRole).value<Kind>(), Kind(kind));
        QTEST(model.data(row, Role::ToolTitleRole).toString(), "title");
        QTEST(model.data(row, Role::IsErrorRole).toBool(), "isError");
        QTEST(model.data(row, Role::ApprovalTextRole).toString(), "approvalText");
        QTEST(model.data(row, Role::ApprovalCallIdRole).toString(), "callId");
    }

    void toolContentsAndTheTimeLine() {
        ManualClock clock;
        MessageService store;
        MessageListModel model(store, clock);
        // The newest entry comes first, so the four are read in reverse below: this request is row
        // 3, the JSON result row 2, the plain result row 1 and the reply row 0.
        store.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
            .type = "tool_request",
            .toolInfo =
                Json{{"tools", {tool("read_file"), Json{{"tool", "x"}, {"input", "{\"pa"}}}}},
            .timestamp = "2024-05-02T08:30:00Z"}));
        store.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
            .type = "tool_result", .text = "{\"count\": 2}", .timestamp = "2024-05-02T08:30:00Z"}));
        store.addMessage(std::make_shared<ChatMessage>(
            ChatMessageFields{.type = "tool_result", .text = "plain words"}));
        store.addMessage(std::make_shared<ChatMessage>(
            ChatMessageFields{.type = "assistant",
                              .text = "done",
                              .timestamp = "2024-05-02T08:30:00Z",
                              .tokenUsage = Json{{"new_tokens", 12}, {"cache_read_tokens", 3}}}));
        model.sync();

        const QVariantList sections = model.data(model.index(3), Role::ToolSectionsRole).toList();
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].toMap()["name"].toString(), QString("Read File"));
        QVERIFY(sections[0].toMap()["markdown"].toString().contains("**Path:**") ||
                sections[0].toMap()["markdown"].toString().contains("a.md"));
        // The input is a string cut off in the middle, not an object. It is shown as it stands in
        // a code block instead of being dropped.
        QCOMPARE(sections[1].toMap()["markdown"].toString(), QString("```\n{\"pa\n```"));
        // Tool panels show no time line.
        QCOMPARE(model.data(model.index(3), Role::DisplayTimeRole).toString(), QString());
        QCOMPARE(model.data(model.index(2), Role::DisplayTimeRole).toString(), QString());

        // Whether a result counts as structured depends on its text: the JSON object does and is
        // rendered, while plain words come back unchanged.
        QVERIFY(model.data(model.index(2), Role::ResultStructuredRole).toBool());
        QVERIFY(model.data(model.index(2), Role::ResultMarkdownRole).toString().contains("2"));
        QVERIFY(!model.data(model.index(1), Role::ResultStructuredRole).toBool());
        QCOMPARE(model.data(model.index(1), Role::ResultMarkdownRole).toString(),
                 QString("plain words"));

        QVERIFY(!model.data(model.index(0), Role::DisplayTimeRole).toString().isEmpty());
        // Compared with the formatter's own output, so this checks that the row passes its usage
        // on, and a new wording of the formatter does not break it.
        QCOMPARE(model.data(model.index(0), Role::TokenUsageRole).toString(),
                 formatTokenUsageForDisplay(Json{{"new_tokens", 12}, {"cache_read_tokens", 3}}));
    }

    void conversationRowsMoveInsteadOfResetting() {
        ConversationService store;
        ConversationListModel model(store);
        QAbstractItemModelTester tester(&model);
        ModelLog log(model);
        store.updateConversations({{1, "Trip", 0}, {2, "Été à Paris", 0}, {3, "Work", 2}});
        store.currentConversationId = 1;
        model.sync();
        // New conversations are told one row at a time, unlike the message list, which reports
        // neighbouring rows as one range.
        QCOMPARE(log.take(), QStringList({"insert 0-0", "insert 1-1", "insert 2-2"}));
        QCOMPARE(model.data(model.index(2), ConversationListModel::DisplayTextRole).toString(),
                 QString("Work (2)"));
        QVERIFY(model.data(model.index(0), ConversationListModel::IsCurrentRole).toBool());

        // The service lists the most recent first: a move, a rename and a count.
        store.updateConversations({{3, "Work", 2}, {1, "Trip plans", 0}, {2, "Été à Paris", 0}});
        // Set after the update, which has just brought the count of 2 with it; the other way
        // round, that 2 would win.
        store.unreadCounts[3] = 0;
        log.roles.clear();
        model.sync();
        QCOMPARE(log.take(), QStringList({"move 2-0", "change 0-0", "change 1-1"}));
        // Each row names its own cause: the top row its unread count, the next one its name. Both
        // add the display text, which is built from the two.
        QCOMPARE(log.roles,
                 QList<QList<int>>(
                     {{ConversationListModel::UnreadRole, ConversationListModel::DisplayTextRole},
                      {ConversationListModel::NameRole, ConversationListModel::DisplayTextRole}}));
        model.sync();
        QCOMPARE(log.take(), QStringList());

        // Case and accents do not matter to the filter.
        model.setFilterText("ETE");
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.idAt(0), 2);
        // With one row left, row 1 does not exist: idAt() answers -1, while idToOpen() still gives
        // the id of the remaining row.
        QCOMPARE(model.idAt(1), -1);
        QCOMPARE(model.idToOpen(1), 2);
        QCOMPARE(model.idToOpen(0), 2);
        model.setFilterText("");
        QCOMPARE(model.rowCount(), 3);
    }

    // What the drawer says in place of rows, and the row its keyboard starts on.
    void conversationsEmptyTextAndOpeningRow_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("emptyText");
        QTest::addColumn<int>("openingRow");
        const QString none = "No conversations yet.";
        QTest::newRow("no conversations") << QStringList() << 0 << "" << none << -1;
        // An empty store wins over the filter: the text must not blame a filter when there is
        // nothing it could match.
        QTest::newRow("no conversations, a filter") << QStringList() << 0 << "tr" << none << -1;
        QTest::newRow("a filter without a match") << QStringList({"Trip", "Work"}) << 1 << "zzz"
                                                  << "No conversations match." << -1;
        QTest::newRow("the current one") << QStringList({"Trip", "Work", "Home"}) << 3 << ""
                                         << "" << 2;
        QTest::newRow("none current") << QStringList({"Trip", "Work"}) << 0 << ""
                                      << "" << 0;
        // The "o" keeps Work and Home but drops Trip, which is current. The keyboard then starts
        // on the first row shown.
        QTest::newRow("the current one filtered out")
            << QStringList({"Trip", "Work", "Home"}) << 1 << "o"
            << "" << 0;
    }
    void conversationsEmptyTextAndOpeningRow() {
        QFETCH(QStringList, names);
        QFETCH(int, current);
        QFETCH(QString, filter);
        ConversationService store;
        ConversationListModel model(store);
        QSignalSpy changed(&model, &ConversationListModel::emptyTextChanged);
        QList<ConversationInfo> conversations;
        for (int i = 0; i < names.size(); ++i)
            conversations.append({i + 1, names[i], 0});
        store.updateConversations(conversations);
        if (current > 0)
            store.currentConversationId = current;
        model.sync();
        model.setFilterText(filter);
        QTEST(model.emptyText(), "emptyText");
        QTEST(model.openingRow(), "openingRow");
        // The model starts out with the text for an empty list. The signal must therefore come
        // exactly when the text has moved away from that one, and stay away in the two rows
        // without conversations.
        QCOMPARE(changed.isEmpty(), model.emptyText() == "No conversations yet.");
    }

    void aTickChangesOnlyWhatItTicks() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        screen.initState();
        auto& progress = screen.context().appState->progressState;
        screen.setState(kChannelAreas, [&] { progress.isProcessing = true; });
        QCoreApplication::processEvents();
        ConnectionStatus& status = *screen.connection();
        // Has to hold first, because the dots stand still while their line is hidden and the tick
        // below would then not happen.
        QVERIFY(status.showBottomProgress());
        QSignalSpy ellipsis(&status, &ConnectionStatus::ellipsisChanged);
        QSignalSpy statusChanged(&status, &ConnectionStatus::changed);
        QSignalSpy reconnect(&status, &ConnectionStatus::reconnectTextChanged);
        QSignalSpy conversations(screen.conversations(), &ConversationsState::changed);
        QSignalSpy rows(screen.timeline()->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy sending(screen.timeline(), &ChatTimeline::canSendChanged);

        clock.advance(EllipsisAnimationService::kPeriod);
        QCoreApplication::processEvents();
        QCOMPARE(ellipsis.count(), 1);
        // One sum for all the other signals: a single stray one among them, or several, makes it
        // differ from 0.
        QCOMPARE(statusChanged.count() + reconnect.count() + conversations.count() + rows.count() +
                     sending.count(),
                 0);

        // A reconnect countdown: each second changes its text alone.
        auto& state = screen.context().appState->connectionState;
        screen.setState(kChannelAreas, [&] {
            state.isReconnecting = true;
            state.nextReconnectTime = clock.now().addMSecs(2500);
        });
        QCoreApplication::processEvents();
        QCOMPARE(status.reconnectText(), QString("Connection lost. Retrying in 2 seconds..."));
        // Entering the reconnecting state is a real change and has emitted its own signals, so the
        // spies start again from here.
        statusChanged.clear();
        reconnect.clear();
        sending.clear();
        clock.advance(1s);
        // Changes nothing and only asks for a redraw. The countdown is worked out from the clock:
        // of 2500 ms, 1500 are left, which gives 1 second, and only the text's own signal reports
        // that.
        screen.setState(kChannelAreas, [] {});
        QCoreApplication::processEvents();
        QCOMPARE(status.reconnectText(), QString("Connection lost. Retrying in 1 seconds..."));
        QCOMPARE(reconnect.count(), 1);
        QCOMPARE(statusChanged.count() + sending.count(), 0);
    }

    // While the bottom progress line is hidden nothing ticks; once it shows, its dots are
    // those of a timer that ticked all along.
    void theDotsSleepWhileTheirLineIsHidden() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        screen.initState();
        QCoreApplication::processEvents();
        ConnectionStatus& status = *screen.connection();
        QVERIFY(!status.showBottomProgress());
        // With the line hidden not even an idle timer may be left on the clock, since each tick
        // would wake the program for nothing.
        QCOMPARE(clock.activeTimerCount(), 0);
        clock.advance(1000ms);

        auto& progress = screen.context().appState->progressState;
        screen.setState(kChannelAreas, [&] { progress.isProcessing = true; });
        QCoreApplication::processEvents();
        QVERIFY(status.showBottomProgress());
        // The line appears 1000 ms in and already shows two dots, as if they had been counting
        // meanwhile. The next change is due at 1200 ms, which is why 199 ms more bring nothing and
        // one more brings the third dot.
        QCOMPARE(status.ellipsis(), QString(".."));
        QSignalSpy dots(&status, &ConnectionStatus::ellipsisChanged);
        clock.advance(199ms);
        QCoreApplication::processEvents();
        QCOMPARE(dots.count(), 0);
        clock.advance(1ms);
        QCoreApplication::processEvents();
        QCOMPARE(dots.count(), 1);
        QCOMPARE(status.ellipsis(), QString("..."));

        screen.setState(kChannelAreas, [&] { progress.isProcessing = false; });
        QCoreApplication::processEvents();
        // Hiding the line stops the timer again, so the sleep is not limited to the time before
        // the first show.
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    // Seconds are rounded down: 1500 ms gives 1, and 500 ms gives 0, which reads "now". A time
    // already passed reads the same as no time left.
    void bannerTexts_data() {
        QTest::addColumn<int>("leftMs");
        QTest::addColumn<QString>("reconnect");
        QTest::addColumn<QString>("rateLimit");
        QTest::newRow("0.5 s") << 500 << "Connection lost. Retrying now..."
                               << "Rate limit exceeded. Retrying now...";
        QTest::newRow("1.5 s") << 1500 << "Connection lost. Retrying in 1 seconds..."
                               << "Rate limit exceeded. Retrying in 1s... (Attempt 2/5)";
        QTest::newRow("59 s") << 59000 << "Connection lost. Retrying in 59 seconds..."
                              << "Rate limit exceeded. Retrying in 59s... (Attempt 2/5)";
        // At 60 seconds only the rate limit text changes to minutes, with the seconds kept even
        // when they are 0. The reconnect text goes on counting in seconds, as 75 shows.
        QTest::newRow("60 s") << 60000 << "Connection lost. Retrying in 60 seconds..."
                              << "Rate limit exceeded. Retrying in 1m 0s... (Attempt 2/5)";
        QTest::newRow("75 s") << 75000 << "Connection lost. Retrying in 75 seconds..."
                              << "Rate limit exceeded. Retrying in 1m 15s... (Attempt 2/5)";
        QTest::newRow("passed") << -300 << "Connection lost. Retrying now..."
                                << "Rate limit exceeded. Retrying now...";
    }

    void bannerTexts() {
        QFETCH(int, leftMs);
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        auto& state = screen.context().appState->connectionState;
        // As long as no retry time is set, each banner is just its first sentence.
        QCOMPARE(screen.connection()->reconnectText(), QString("Connection lost."));
        QCOMPARE(screen.connection()->rateLimitText(), QString("Rate limit exceeded."));
        // Set without setState() or an event loop turn: both texts are worked out from the state
        // and the clock at the moment they are read.
        state.nextReconnectTime = clock.now().addMSecs(leftMs);
        state.rateLimitRetryTime = clock.now().addMSecs(leftMs);
        state.rateLimitAttempt = 2;
        state.rateLimitMaxAttempts = 5;
        QTEST(screen.connection()->reconnectText(), "reconnect");
        QTEST(screen.connection()->rateLimitText(), "rateLimit");
    }
};

// The models and area objects need an event loop but no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestScreenModels)
#include "test_screen_models.moc"
