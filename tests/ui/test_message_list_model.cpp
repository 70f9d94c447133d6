/*
 * Tests how MessageListModel follows a message store: a test edits a MessageService, calls
 * reconcile, and reads which row signals came out and what the rows then show. ModelLog collects
 * the signals in order, and take hands them over and starts afresh, so a check sees only the step
 * before it. The last test goes through a ChatScreenState instead, where a redraw, not the test,
 * brings the model up to date.
 */
#include "resilience/manual_clock.h"
#include "screen/chat_screen_state.h"
#include "ui/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The id equals the first text, so a later edit changes what the row shows but not which entry it
// is.
std::shared_ptr<ChatMessage> entry(const QString& text) {
    return std::make_shared<ChatMessage>(
        ChatMessageFields{.isUser = false, .type = "assistant", .id = text, .text = text});
}

QStringList texts(const MessageListModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), MessageListModel::TextRole).toString();
    return out;
}

// Each signal as "insert 0-1", "remove 2-2" or "change 0-0", in the order emitted.
class ModelLog {
public:
    // The connections end with the model, not with the log, so the model must not signal once its
    // log is gone.
    explicit ModelLog(MessageListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int a, int b) { add("insert", a, b); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int a, int b) { add("remove", a, b); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b) {
                             add("change", a.row(), b.row());
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { events << "reset"; });
    }
    QStringList take() { return std::exchange(events, {}); }

private:
    void add(const char* what, int a, int b) {
        events << QString("%1 %2-%3").arg(what).arg(a).arg(b);
    }
    QStringList events;
};

} // namespace

class TestMessageListModel : public QObject {
    Q_OBJECT

private slots:
    void reconcilesByIdentityAndRevision() {
        MessageService store;
        MessageListModel model;
        QAbstractItemModelTester tester(&model);
        ModelLog log(model);

        store.messages = {entry("c"), entry("b"), entry("a")};
        model.reconcile(store);
        QCOMPARE(log.take(), QStringList({"insert 0-2"}));

        // A streamed delta: one row changes, nothing else.
        store.messages[0]->appendText(u"+");
        model.reconcile(store);
        QCOMPARE(log.take(), QStringList({"change 0-0"}));
        QCOMPARE(texts(model), QStringList({"c+", "b", "a"}));

        // Nothing changed since the last call, so no signal may come, not even a needless change.
        model.reconcile(store);
        QCOMPARE(log.take(), QStringList());

        // A new newest entry.
        store.addMessage(entry("d"));
        model.reconcile(store);
        QCOMPARE(log.take(), QStringList({"insert 0-0"}));

        // Two filtered out, one changed, one added in the same redraw.
        const auto keep = store.messages[1];
        // The store is d, c+, b, a here; the second removal at 2 takes a, which moved up when b
        // went.
        store.messages.removeAt(2);
        store.messages.removeAt(2);
        keep->setText("C");
        store.messages.prepend(entry("e"));
        model.reconcile(store);
        // The removal is counted in the old rows; the change comes last and uses the final rows,
        // where C stands at 2 behind e and d.
        QCOMPARE(log.take(), QStringList({"remove 2-3", "insert 0-0", "change 2-2"}));
        QCOMPARE(texts(model), QStringList({"e", "d", "C"}));

        // A new history replaces everything.
        store.messages = {entry("y"), entry("x")};
        model.reconcile(store);
        QCOMPARE(log.take(), QStringList({"remove 0-2", "insert 0-1"}));

        store.clearMessages();
        model.reconcile(store);
        QCOMPARE(log.take(), QStringList({"remove 0-1"}));
    }

    void openedPanelsAreRowChanges() {
        MessageService store;
        MessageListModel model;
        ModelLog log(model);
        store.messages = {entry("t"), entry("u")};
        model.reconcile(store);
        log.take();
        // The open state is kept in the store under the message's id, and the message itself is
        // untouched, so reconcile must compare more than the entries.
        store.expandedStates.insert("u", true);
        model.reconcile(store);
        QCOMPARE(log.take(), QStringList({"change 1-1"}));
        QVERIFY(model.data(model.index(1), MessageListModel::ExpandedRole).toBool());
    }

    void reorderedEntriesStillShowTheStore() {
        MessageService store;
        MessageListModel model;
        QAbstractItemModelTester tester(&model);
        const auto a = entry("a");
        const auto b = entry("b");
        const auto c = entry("c");
        store.messages = {a, b, c};
        model.reconcile(store);
        store.messages = {c, a, b};
        model.reconcile(store);
        // The signals for a move are left open; only the final rows count, while the tester checks
        // the model's consistency.
        QCOMPARE(texts(model), QStringList({"c", "a", "b"}));
    }

    void followsTheScreensRedraws() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        MessageListModel model;
        model.setScreen(&screen);
        screen.setState([&] { screen.messageService().addMessage(entry("hello")); });
        // The row is not there yet: the redraw comes later, once QTRY_COMPARE runs the event loop.
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE(model.rowCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMessageListModel)
#include "test_message_list_model.moc"
