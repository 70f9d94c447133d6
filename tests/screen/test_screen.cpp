// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "clock/manual_clock.h"
#include "screen/chat_screen_state.h"
#include "screen/notification_service.h"
#include "shell/logger.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Bar = NotificationService::Bar;
using Kind = NotificationService::Kind;

// Drives a whole screen object without a window: the tests change its state through its own
// methods, run the event loop or move a hand-set clock, and then read the objects a view would
// read. Redraws are queued, so a test that expects a changed signal has to call processEvents()
// first, while notices, sign-in checks and text edits are compared straight after the call. Each
// test builds its own clock and screen, and the screen holds on to the clock, so the clock is
// declared first and outlives it.
class TestScreen : public QObject {
    Q_OBJECT

private slots:
    void redrawsAreCoalescedPerTurnAndArea() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        QSignalSpy connection(screen.connection(), &ConnectionStatus::changed);
        QSignalSpy conversations(screen.conversations(), &ConversationsState::changed);
        auto& state = screen.context().appState->connectionState;
        int runs = 0;
        // Five is odd on purpose of the check: each run flips the flag, so the net effect is one
        // flip. An even number would bring the flag back to its first value, and the area would
        // then have nothing to tell.
        for (int i = 0; i < 5; ++i)
            screen.setState(ScreenArea::Connection, [&] {
                ++runs;
                state.hasServerError = !state.hasServerError;
            });
        // The changes themselves run inside setState(), before any event is processed; only the
        // signal waits for the next turn.
        QCOMPARE(runs, 5);
        QCOMPARE(connection.count(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(connection.count(), 1);
        QCOMPARE(conversations.count(), 0);
        // A redraw that changes nothing the area shows tells nobody.
        screen.setState(ScreenArea::Connection, [] {});
        QCoreApplication::processEvents();
        QCOMPARE(connection.count(), 1);

        // The redraw asked for here is still queued when dispose() runs. The count staying at 1
        // shows that disposal drops it instead of delivering it to a screen that is gone.
        screen.setState(ScreenArea::Connection, [&] { state.hasServerError = false; });
        screen.dispose();
        QCoreApplication::processEvents();
        QCOMPARE(connection.count(), 1);
        QVERIFY(!screen.mounted());
    }

    void startupCheckEndsAtOnce() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        QVERIFY(screen.signIn()->isCheckingStoredLogin());
        // No event loop turn follows, so the check has to end inside initState() itself, with
        // neither a login nor an attempt at one under way.
        screen.initState();
        QVERIFY(!screen.signIn()->isCheckingStoredLogin());
        QVERIFY(!screen.signIn()->isLoggedIn());
        QVERIFY(!screen.signIn()->isLoggingIn());
    }

    void loginNeedsBothInputs_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("refused");
        QTest::newRow("both empty") << ""
                                    << "" << true;
        QTest::newRow("no password") << "ada"
                                     << "" << true;
        QTest::newRow("no user name") << ""
                                      << "pw" << true;
        // Only empty strings are refused. The inputs are not trimmed first, so a single blank in
        // each field passes as given.
        QTest::newRow("blanks count as text") << " "
                                              << " " << false;
        QTest::newRow("both given") << "ada"
                                    << "pw" << false;
    }

    void loginNeedsBothInputs() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        screen.initState();
        QFETCH(QString, username);
        QFETCH(QString, password);
        screen.signIn()->usernameController()->setText(username);
        screen.signIn()->passwordController()->setText(password);
        screen.signIn()->login();
        QFETCH(bool, refused);
        // Nothing runs the event loop between login() and this comparison, so only a notice raised
        // by login() itself can be here. An accepted pair therefore compares with no bar at all.
        const auto expected =
            refused
                ? std::optional<Bar>(Bar{Kind::Error, "Please enter both username and password"})
                : std::nullopt;
        QCOMPARE(screen.notifications()->current(), expected);
        // Both fields keep their text, whether the attempt was refused or has begun.
        QCOMPARE(screen.signIn()->usernameController()->text(), username);
        QCOMPARE(screen.signIn()->passwordController()->text(), password);
    }

    void barsShowOneAtATime() {
        ManualClock clock;
        NotificationService bars(clock);
        QSignalSpy changed(&bars, &NotificationService::currentChanged);
        bars.showError("first");
        bars.showSuccess("second");
        // Called without a text, showInfo() uses its default, the sentence about the log file path
        // that is expected further down.
        bars.showInfo();
        QCOMPARE(bars.current(), std::optional<Bar>(Bar{Kind::Error, "first"}));
        QCOMPARE(bars.kind(), QString("error"));
        QCOMPARE(bars.waiting(), 2);

        // One millisecond short of the limit the first bar must still stand; the next millisecond
        // replaces it with the second.
        clock.advance(NotificationService::kShowFor - 1ms);
        QCOMPARE(bars.text(), QString("first"));
        clock.advance(1ms);
        QCOMPARE(bars.current(), std::optional<Bar>(Bar{Kind::Success, "second"}));

        bars.dismiss();
        QCOMPARE(bars.current(),
                 std::optional<Bar>(Bar{Kind::Info, "Log file path copied to clipboard"}));
        // A dismissed bar's timer does not cut the next bar short.
        clock.advance(NotificationService::kShowFor - 1ms);
        QVERIFY(bars.visible());
        clock.advance(1ms);
        QVERIFY(!bars.visible());
        // The four changes are "first" shown, "second" after the timeout, the info bar after
        // dismiss(), and no bar after the last timeout. Adding a bar behind a visible one emits
        // nothing.
        QCOMPARE(changed.count(), 4);

        bars.showError("again");
        bars.showError("waiting");
        // clear() drops the visible bar and the waiting one together. Advancing the clock well
        // past this point shows that no leftover timer brings the waiting one up.
        bars.clear();
        QVERIFY(!bars.visible());
        QCOMPARE(bars.waiting(), 0);
        clock.advance(10s);
        QVERIFY(!bars.visible());
    }

    // A start and end of -1 mean that the field has no cursor. The expected cursor is the offset
    // just behind the quote and its blank line: for "at the cursor", one character before, three
    // for "> q" and two line breaks give 6.
    void quotingIntoTheInput_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("cursor");
        // The blanks around the selection are cut off before quoting: "> hello" is seven
        // characters, and the two line breaks make the cursor 9.
        QTest::newRow("empty input") << "" << -1 << -1 << "  hello "
                                     << "> hello\n\n"
                                     << 9;
        QTest::newRow("no cursor appends") << "ab" << -1 << -1 << "q"
                                           << "ab> q\n\n"
                                           << 7;
        QTest::newRow("at the cursor") << "ab" << 1 << 1 << "q"
                                       << "a> q\n\nb" << 6;
        QTest::newRow("replaces a range") << "abcd" << 1 << 3 << "q"
                                          << "a> q\n\nd" << 6;
        // A selection whose start lies behind its end replaces the same characters as the forward
        // one, "bc" here.
        QTest::newRow("backwards range") << "abcd" << 3 << 1 << "q"
                                         << "a> q\n\nd" << 6;
        QTest::newRow("two lines") << "" << 0 << 0 << "one\ntwo"
                                   << "> one\n> two\n\n"
                                   << 13;
        // Windows line ends become plain ones, and an empty line or one of blanks turns into a
        // bare ">", so the quote stays one block. Markdown marks inside the lines are kept.
        QTest::newRow("paragraphs, a list and a heading")
            << "" << 0 << 0 << "# Plan\r\n\n- a\n  \n1. b"
            << "> # Plan\n>\n> - a\n>\n> 1. b\n\n"
            << 27;
        // Nothing is left after trimming, so text and cursor stay as they were, and no focus is
        // requested either.
        QTest::newRow("only blanks") << "ab" << 1 << 1 << " \n "
                                     << "ab" << 1;
    }

    void quotingIntoTheInput() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        TextController& field = *screen.timeline()->messageController();
        QSignalSpy focus(&field, &TextController::focusRequested);
        QFETCH(QString, input);
        QFETCH(int, start);
        QFETCH(int, end);
        field.setText(input);
        field.setSelection(start, end);
        QFETCH(QString, selected);
        screen.timeline()->addSelectedTextAsBlockquoteWithText(selected);
        QTEST(field.text(), "result");
        QFETCH(int, cursor);
        QCOMPARE(field.selectionStart(), cursor);
        QCOMPARE(field.selectionEnd(), cursor);
        QCOMPARE(focus.count(), selected.trimmed().isEmpty() ? 0 : 1);
    }

    void theQuoteButtonComesAndGoes() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        TextSelectionService& button = *screen.textSelection();
        // A second selection replaces the first without any need to clear it; the button holds one
        // selection at a time.
        screen.timeline()->onTextSelectedWithContext("first", "m3");
        screen.timeline()->onTextSelectedWithContext("second", "m1");
        QCOMPARE(button.currentOverlay()->selectedText, QString("second"));
        QCOMPARE(button.bottomOffset(), 75);
        QVERIFY(!button.inNotes());

        // A selection of blanks counts as none, and it also takes away the button that an earlier
        // selection from the timeline had brought up.
        screen.notes()->reader()->onTextSelected("   ");
        QVERIFY(!button.visible());

        screen.notes()->reader()->onTextSelected("from the note");
        QVERIFY(button.inNotes());
        QCOMPARE(button.rightOffset(), 10);
        QCOMPARE(button.bottomOffset(), 10);
        button.quoteSelection();
        QVERIFY(!button.visible());
        QCOMPARE(screen.timeline()->messageController()->text(), QString("> from the note\n\n"));
        // The first call used up the selection, so a repeated one finds nothing to quote and the
        // input must not gain a second copy.
        button.quoteSelection();
        QCOMPARE(screen.timeline()->messageController()->text(), QString("> from the note\n\n"));

        screen.timeline()->onTextSelectedWithContext("x", "m0");
        screen.timeline()->handleTapOutsideSelection();
        QVERIFY(!button.visible());
        screen.timeline()->onTextSelectedWithContext("x", "m0");
        screen.dispose();
        QVERIFY(!button.visible());
    }

    void logViewerCopiesThePath() {
        QTemporaryDir state;
        // Has to come before initialize(): the log file's folder is settled there and, as the
        // later change of the variable shows, is not looked up again.
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        AppLogger::initialize();
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        NotificationService& notifications = *screen.notifications();
        QStringList copied;
        // The test runs without a GUI application, so there is no system clipboard to read back;
        // the replaced callback records what would have been copied.
        notifications.copyToClipboard = [&](const QString& text) { copied << text; };
        screen.showLogs();
        QVERIFY(notifications.logsText().contains("User requested logs view"));
        QVERIFY(notifications.logFilePath().startsWith(state.path()));
        // The note names the file's folder, wherever the environment points now.
        QTemporaryDir elsewhere;
        qputenv("XDG_STATE_HOME", elsewhere.path().toUtf8());
        QCOMPARE(notifications.logsLocation(), "Logs stored in " + state.path() + "/tarvo/logs");
        notifications.copyLogPath();
        QCOMPARE(copied, QStringList({notifications.logFilePath()}));
        QCOMPARE(notifications.text(), QString("Log file path copied to clipboard"));
        QCOMPARE(notifications.kind(), QString("info"));
        // Copying leaves the viewer open; it takes closeLogs() to hide it.
        QVERIFY(notifications.logsVisible());
        notifications.closeLogs();
        QVERIFY(!notifications.logsVisible());
    }

    void noBarsAfterDisposal() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        screen.initState();
        screen.dispose();
        // Both inputs are empty, which on a live screen raises the error bar. After dispose() the
        // same call must stay silent.
        screen.signIn()->login();
        QVERIFY(!screen.notifications()->visible());
    }
};

// A core application is enough, since no test here creates a window, and it supplies the event
// loop that processEvents() needs.
QTEST_GUILESS_MAIN(TestScreen)
#include "test_screen.moc"
