// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The screenshots that software centres show, from the real window against the development
// service at the one size the AppStream metadata announces: the sign-in form, a conversation with
// a reply, and a note beside it. The metadata names them; a shot it names that this test does
// not make, or makes at another size, fails here before the metadata points at a missing image.

#include "screen/chat_screen_state.h"
#include "view_support.h"
#include "window_fixture.h"

#include <QFile>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

using namespace view_support;

namespace {

constexpr int kWaitMs = 15000;
const QSize kShotSize(1280, 720);

} // namespace

class TestStoreScreenshots : public QObject, private WindowFixture {
    Q_OBJECT

    QQuickItem* item(const QString& name) { return visibleItem(window_, name); }

    bool idle() {
        ScreenContext& context = screen_->context();
        return !context.appState->progressState.isProcessing &&
               !context.messageService.streamingMessageId &&
               !context.conversationService.isLoadingHistory;
    }

    void shoot(const QString& name) {
        QCOMPARE(window_->size(), kShotSize);
        // Past the slide of a drawer and the fade of a dialog, which a frame does not tell.
        QTest::qWait(100);
        const QImage shot = window_->grabWindow();
        QCOMPARE(shot.size(), kShotSize);
        QVERIFY(QDir().mkpath(SCREENSHOT_DIR "/store"));
        QVERIFY(shot.save(SCREENSHOT_DIR "/store/" + name + ".png"));
        made_ << name + ".png";
    }

private slots:
    void initTestCase() {
        QQuickStyle::setStyle("Material");
        QVERIFY(
            startService(data_.path(), {"--stream-delay-ms", "0", "--ping-interval-ms", "60000"}));
        QVERIFY(openWindow(kShotSize));
    }

    void cleanupTestCase() { closeAll(); }

    // Each step goes on from the window that the one before left.
    void signInForm() {
        screen_->initState();
        QTRY_COMPARE(visibleTexts(window_->contentItem(), "Hi! I'm Tarvo.").size(), 1);
        screen_->signIn()->usernameController()->setText("demo");
        shoot("sign-in");
    }

    void conversationWithAReply() {
        screen_->signIn()->passwordController()->setText("demo");
        screen_->signIn()->login();
        QTRY_VERIFY_WITH_TIMEOUT(screen_->signIn()->isLoggedIn(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(screen_->context().channel->isConnected() && idle(), kWaitMs);
        QQuickItem* input = nullptr;
        QTRY_VERIFY((input = item("messageInput")) && input->isEnabled());
        input->forceActiveFocus();
        typeText(window_, "What can you show me?");
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(screen_->context().messageService.messages.size() >= 2 && idle(),
                                 kWaitMs);
        shoot("conversation");
    }

    void noteBesideTheConversation() {
        screen_->notes()->toggleNotesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     screen_->notes()->browser()->body() ==
                                         NotesBrowser::Body::List,
                                 kWaitMs);
        QQuickItem* row = nullptr;
        QTRY_VERIFY(item("folderList"));
        forEachVisible(item("folderList"), [&](QQuickItem* candidate) {
            if (!row && candidate->property("name").toString() == "welcome.md")
                row = candidate;
        });
        QVERIFY(row);
        QTRY_COMPARE(window_->findChild<QObject*>("notesDrawer")->property("position").toReal(),
                     1.0);
        click(window_, row);
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->browser()->body() ==
                                         NotesBrowser::Body::SelectedNote &&
                                     !screen_->notes()->browser()->isLoadingNotes(),
                                 kWaitMs);
        shoot("note");
    }

    // The metadata's screenshots are the ones made here, at the size made here.
    void metadataNamesTheseShots() {
        QFile file(TARVO_METAINFO);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString metainfo = QString::fromUtf8(file.readAll());
        static const QRegularExpression image(
            "<image type=\"source\" width=\"(\\d+)\" height=\"(\\d+)\">[^<]*/([^/<]+)</image>");
        QStringList named;
        for (auto it = image.globalMatch(metainfo); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            QCOMPARE(QSize(match.captured(1).toInt(), match.captured(2).toInt()), kShotSize);
            named << match.captured(3);
        }
        named.sort();
        made_.sort();
        QCOMPARE(named, made_);
    }

private:
    QStringList made_;
};

QTEST_MAIN(TestStoreScreenshots)
#include "test_store_screenshots.moc"
