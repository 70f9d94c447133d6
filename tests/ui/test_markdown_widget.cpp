// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/markdown_parser.h"
#include "window_drawn.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtQml/QQmlExtensionPlugin>

// Links the statically built QML module into the test program; without it `import Tarvo` in the
// QML strings below would not resolve.
Q_IMPORT_QML_PLUGIN(TarvoPlugin)

namespace {

// The view takes its width from the window and its height from its text. Nothing scrolls here, so
// a text that is to be clicked has to fit into the 720 units of height.
const QByteArray windowQml = R"(
import QtQuick
import Tarvo

Window {
    width: 480
    height: 720
    visible: true
    MarkdownWidget {
        objectName: "view"
        width: parent.width
    }
}
)";

// A view inside a clipping viewport that can be scrolled. The white ground matters: the test tells
// drawn text from nothing by counting dark pixels.
const QByteArray scrolledQml = R"(
import QtQuick
import Tarvo

Window {
    width: 480
    height: 400
    visible: true
    color: "white"
    Flickable {
        objectName: "flick"
        width: parent.width
        height: parent.height
        clip: true
        contentHeight: view.height
        MarkdownWidget {
            id: view
            objectName: "view"
            width: parent.width
        }
    }
}
)";

// The view sits in a Loader that the layout sizes, and does not exist until `shown` is set.
// `firstRenderWidth` starts at -1 and keeps the width of the first rendering only, so a first pass
// at width 0 would stay recorded as 0.
const QByteArray laidOutQml = R"(
import QtQuick
import QtQuick.Layouts
import Tarvo

Window {
    property bool shown: false
    property string longText
    property real firstRenderWidth: -1
    width: 480
    height: 400
    visible: true
    ColumnLayout {
        width: parent.width
        Loader {
            Layout.fillWidth: true
            active: shown
            sourceComponent: Item {
                implicitHeight: view.implicitHeight
                MarkdownWidget {
                    id: view
                    objectName: "view"
                    width: parent.width
                    markdown: longText
                    onRendered: {
                        if (firstRenderWidth < 0)
                            firstRenderWidth = width
                    }
                }
            }
        }
    }
}
)";

const QString tasks = QStringLiteral("# Tasks\n"
                                     "\n"
                                     "- [ ] one\n"
                                     "\n"
                                     "> - [x] two [plan](https://a.example/x)\n"
                                     "\n"
                                     "```\n"
                                     "- [ ] not a box\n"
                                     "```\n"
                                     "- item\n"
                                     "- [ ] absorbed by the list\n"
                                     "\n"
                                     "1. first\n"
                                     "- [ ] three **bold**\n");

} // namespace

// Drives one markdown view in a real window. A test sets the text with `show`, finds characters
// through the view's text document, turns their positions into window points and sends mouse
// events there; signals, cursor shape, selection and pixels are then compared. `init` gives each
// test a fresh window, and two tests replace it with a layout of their own.
class TestMarkdownWidget : public QObject {
    Q_OBJECT

private slots:
    // The style has to be chosen before the first QML that uses Qt Quick Controls is loaded, so it
    // is set once here, ahead of every `init`.
    void initTestCase() { QQuickStyle::setStyle("Material"); }

    void init() {
        engine_ = std::make_unique<QQmlApplicationEngine>();
        // Where the module's own QML files are found.
        engine_->addImportPath("qrc:/");
        // Imports are resolved while the data loads, so the import path has to be added first. A
        // QML error leaves no root object, which the next check catches.
        engine_->loadData(windowQml);
        QCOMPARE(engine_->rootObjects().size(), 1);
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        view_ = window_->findChild<QQuickItem*>("view");
        QVERIFY(view_);
    }

    // The engine owns the window and, through it, the view; both raw pointers are dead from here
    // until the next `init` sets them.
    void cleanup() { engine_.reset(); }

    // Every kind of block, left-to-right and right-to-left, for a person to look at.
    void drawsANote() {
        show("# Heading\n\nA paragraph with *italic*, **bold**, `code`, "
             "[a link](https://a.example) and [[!embed.png]].\n\n"
             "> A quote\n>\n> > nested\n\n```\nint main() { return 0; }\n```\n\n"
             "- bullet\n  - nested\n1. one\n2. two\n- [ ] open\n- [x] done\n\n---\n");
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        QVERIFY(window_->grabWindow().save(SCREENSHOT_DIR "/markdown_note.png"));
        show("# כותרת\n\nפסקה עם **הדגשה**.\n\n- [ ] משימה\n\n```\ncode\n```");
        QVERIFY(window_->grabWindow().save(SCREENSHOT_DIR "/markdown_rtl.png"));
    }

    void linksCallBackWithTheirTargetAndEmbedsDoNothing() {
        // Three kinds of target: an ordinary link, a note link whose target arrives as a file name
        // in lower case with a hyphen, and an embed. Of the four clicks below, the ones on the
        // embed and on plain text must add nothing, which leaves two signals.
        show("See [the docs](https://docs.example/a), [[Other Note]] and "
             "[[!picture.png]].");
        QSignalSpy taps(view_, SIGNAL(tapLink(QString)));

        click("the docs");
        click("Other Note");
        click("picture.png");
        click("See");
        QCOMPARE(taps.size(), 2);
        QCOMPARE(taps[0][0].toString(), "https://docs.example/a");
        QCOMPARE(taps[1][0].toString(), "other-note.md");

        hover("the docs");
        QCOMPARE(window_->cursor().shape(), Qt::PointingHandCursor);
        hover("picture.png");
        QTest::mouseMove(window_, (pointOf("picture.png") + QPointF(1, 0)).toPoint());
        QCOMPARE(window_->cursor().shape(), Qt::ForbiddenCursor);
        hover("See");
        QCOMPARE(window_->cursor().shape(), Qt::IBeamCursor);

        // Setting the text it shows again does not touch the document.
        const int revision = document()->revision();
        view_->setProperty("markdown", view_->property("markdown"));
        // A text document's revision goes up when its content is edited, so an equal number shows
        // that the text was not built again.
        QCOMPARE(document()->revision(), revision);
    }

    // Checkbox k is the k-th task item in reading order, quotes included, and maps back to the
    // line it came from, also where a code fence or a bullet block holds a task form.
    void checkboxesReportTheirNumberValueTextAndLine_data() {
        QTest::addColumn<QList<bool>>("states");
        QTest::addColumn<int>("box");
        QTest::addColumn<bool>("newValue");
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<int>("line");
        // `line` counts from 0, and `newValue` is the opposite of what the box shows: an open box
        // reports true.
        QTest::newRow("first") << QList<bool>{} << 0 << true << "one" << 2;
        QTest::newRow("in a quote") << QList<bool>{} << 1 << false << "two plan" << 4;
        QTest::newRow("after code and a list") << QList<bool>{} << 2 << true << "three bold" << 13;
        QTest::newRow("state given") << QList<bool>{true} << 0 << false << "one" << 2;
        // The list has a state for box 0 only, so box 1 falls back to its own `[x]` and a click
        // asks for false.
        QTest::newRow("past the states") << QList<bool>{true} << 1 << false << "two plan" << 4;
    }
    void checkboxesReportTheirNumberValueTextAndLine() {
        QFETCH(QList<bool>, states);
        QFETCH(int, box);
        QFETCH(bool, newValue);
        QFETCH(QString, itemText);
        QFETCH(int, line);
        show(tasks);
        view_->setProperty("checkboxStates", QVariant::fromValue(states));
        view_->setProperty("checkboxesEnabled", true);
        QSignalSpy toggles(view_, SIGNAL(checkboxToggle(int, bool, QString)));

        clickAt(checkboxPosition(box));
        QCOMPARE(toggles.size(), 1);
        QCOMPARE(toggles[0][0].toInt(), box);
        QCOMPARE(toggles[0][1].toBool(), newValue);
        QCOMPARE(toggles[0][2].toString(), itemText);
        // The parser counts the boxes on its own, from the source text. The view's number is only
        // useful to a caller if both counts agree, so the same number must lead to the expected
        // line.
        const auto source = taskItemSource(tasks, box);
        QVERIFY(source);
        QCOMPARE(source->line, line);
        // The view does not tick the box itself.
        QCOMPARE(boxGlyph(box), newValue ? QChar(u'\u2610') : QChar(u'\u2611'));
    }

    void checkboxesWithoutTheCallbackAreOnlyShown() {
        // `checkboxesEnabled` is left alone here, unlike in the test above; a box must then behave
        // like plain text, down to the cursor shape.
        show(tasks);
        QSignalSpy toggles(view_, SIGNAL(checkboxToggle(int, bool, QString)));
        clickAt(checkboxPosition(0));
        QCOMPARE(toggles.size(), 0);
        hoverAt(checkboxPosition(0));
        QCOMPARE(window_->cursor().shape(), Qt::IBeamCursor);
    }

    // Dragging across a paragraph selects its link text too; a quote made from the selection
    // keeps every word. The marks the view adds of its own are left out.
    void selectionKeepsLinkText() {
        show("שלום [קישור](https://a.example) סוף\n\n- [ ] משימה");
        QVERIFY(view_->property("rtl").toBool());
        const int start = document()->find("שלום").selectionStart();
        const int end = document()->find("משימה").selectionEnd();
        // A failed search gives a null cursor whose positions are -1, so this also checks that
        // both words were found.
        QVERIFY(start >= 0 && end > start);
        QMetaObject::invokeMethod(view_, "select", Q_ARG(int, start), Q_ARG(int, end));
        // The paragraph break comes out as a single newline, and the box in front of the task's
        // text is missing from the result.
        QCOMPARE(view_->property("selectedPlainText").toString(), QString("שלום קישור סוף\nמשימה"));

        show("Read [the guide](https://a.example/g) today.");
        const QPointF from = pointOf(document()->find("Read").selectionStart());
        const QPointF to = pointOf(document()->find("today.").selectionEnd());
        QTest::mousePress(window_, Qt::LeftButton, {}, from.toPoint());
        // The pointer passes the midpoint with the button held, so the view sees a drag under way
        // before it reaches the end.
        QTest::mouseMove(window_, ((from + to) / 2).toPoint());
        QTest::mouseMove(window_, to.toPoint());
        QTest::mouseRelease(window_, Qt::LeftButton, {}, to.toPoint());
        QCOMPARE(view_->property("selectedPlainText").toString(), QString("Read the guide today."));
    }

    // A long text draws only what is near the view's viewport, and what is in view is drawn
    // wherever the list has been scrolled to.
    void longTextDrawsWhatIsInView() {
        // Replacing the engine destroys the window made by `init`, so `window_` and `view_` have
        // to be fetched again before they are used.
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->addImportPath("qrc:/");
        engine_->loadData(scrolledQml);
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        view_ = window_->findChild<QQuickItem*>("view");
        auto* flick = window_->findChild<QQuickItem*>("flick");
        QVERIFY(view_ && flick);

        show("A short text.");
        // The flag asks Qt Quick to tell the item when its visible part changes. A short text does
        // without it, the long one below needs it, and the end of the test checks that it is
        // dropped again.
        QVERIFY(!view_->flags().testFlag(QQuickItem::ItemObservesViewport));
        QString text;
        for (int k = 0; k < 2000; ++k)
            text += "Paragraph " + QString::number(k) + " of the long text.\n\n";
        show(text);
        QVERIFY(view_->flags().testFlag(QQuickItem::ItemObservesViewport));
        for (const qreal share : {0.0, 0.5, 0.98}) {
            // The share is taken of the scrollable range, not of the whole height: with a view
            // 40400 high in a viewport of 400, 0.5 scrolls to 20000.
            flick->setProperty("contentY", share * (view_->height() - flick->height()));
            QTRY_VERIFY(view_support::drawn(window_));
            const QImage shot = window_->grabWindow();
            shot.save(QString(SCREENSHOT_DIR "/markdown_long_at_%1.png").arg(qRound(share * 100)));
            int dark = 0;
            // Every second pixel in both directions is sampled. At one device pixel per unit that
            // is 240 by 200, or 48000 samples; a blank white window would give no dark ones.
            for (int y = 0; y < shot.height(); y += 2) {
                for (int x = 0; x < shot.width(); x += 2)
                    dark += qGray(shot.pixel(x, y)) < 128;
            }
            QVERIFY2(dark > 500, qPrintable(QString::number(share) + ": " + QString::number(dark)));
        }
        // The view's viewport grows without moving: what comes into view is drawn too.
        flick->setHeight(100);
        // The small viewport has to reach the screen before it grows again; otherwise the two
        // changes could fall into one frame and nothing would come into view.
        QTRY_VERIFY(view_support::drawn(window_));
        flick->setHeight(400);
        QTRY_VERIFY(view_support::drawn(window_));
        const QImage shot = window_->grabWindow();
        shot.save(SCREENSHOT_DIR "/markdown_long_viewport_grown.png");
        int dark = 0;
        // Only rows from 200 down are counted. They lay outside the viewport while it was 100
        // high, so dark pixels there were drawn after it grew; the limit is lower because half the
        // image is left out.
        for (int y = 200; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2)
                dark += qGray(shot.pixel(x, y)) < 128;
        }
        QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
        show("A short text.");
        QVERIFY(!view_->flags().testFlag(QQuickItem::ItemObservesViewport));
    }

    // A large text in a view that a layout sizes is rendered once the layout has given the view
    // its width, not laid out first at no width.
    void aLargeTextWaitsForTheLayoutsWidth() {
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->addImportPath("qrc:/");
        engine_->loadData(laidOutQml);
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        QString text;
        for (int k = 0; k < 1000; ++k)
            text += "Paragraph " + QString::number(k) + " of the long text.\n\n";
        // The text is set before the Loader is switched on, so the view is created with the large
        // text already in its binding and not with an empty one.
        window_->setProperty("longText", text);
        window_->setProperty("shown", true);
        QTRY_VERIFY(window_->property("firstRenderWidth").toReal() >= 0);
        // 480 is the window's width, handed down through the layout and the Loader.
        QCOMPARE(window_->property("firstRenderWidth").toReal(), 480.0);
        view_ = window_->findChild<QQuickItem*>("view");
        // At 1000 paragraphs this asks for more than 10 units each, which shows that the whole
        // text counts towards the height, not just the part in view.
        QTRY_VERIFY(view_->height() > 10000);
    }

private:
    // Sets the view's markdown and waits for the frame that renders it.
    void show(const QString& markdown) {
        // The spy is made before the text is set, so a signal sent during the assignment is caught
        // as well; only if there was none does the test wait for it.
        QSignalSpy rendered(view_, SIGNAL(rendered()));
        view_->setProperty("markdown", markdown);
        QVERIFY(!rendered.isEmpty() || rendered.wait());
    }

    QTextDocument* document() const {
        return view_->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    }

    // The window point in the middle of the character at `position`.
    QPointF pointOf(int position) const {
        QRectF rect;
        QMetaObject::invokeMethod(view_, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                                  Q_ARG(int, position));
        // The rectangle is that of the text cursor at the position, so the small step to the right
        // moves the point off the edge and onto the character that follows in left-to-right text.
        return view_->mapToScene(rect.center() + QPointF(2, 0));
    }
    // Aims at the second character of the first occurrence, well inside a link and not on its
    // border. The text must be in the document: a failed search gives -1, which would turn into
    // position 0.
    QPointF pointOf(const QString& text) const {
        const QTextCursor found = document()->find(text);
        return pointOf(found.selectionStart() + 1);
    }

    // Boxes are recognised by their `checkbox:` link. `seen` goes up only at such fragments,
    // because the comparison is not reached for others: for box 1 the first one compares 0 and the
    // second 1, whose position is returned. With too few boxes the result is -1.
    int checkboxPosition(int box) const {
        int seen = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().anchorHref().startsWith("checkbox:") &&
                    seen++ == box)
                    return it.fragment().position();
            }
        }
        return -1;
    }
    QChar boxGlyph(int box) const { return document()->characterAt(checkboxPosition(box)); }

    void clickAt(int position) {
        // Catches the -1 that `checkboxPosition` gives for a box that is not there.
        QVERIFY(position >= 0);
        QTest::mouseClick(window_, Qt::LeftButton, {}, pointOf(position).toPoint());
    }
    void click(const QString& text) {
        QTest::mouseClick(window_, Qt::LeftButton, {}, pointOf(text).toPoint());
    }
    void hoverAt(int position) { QTest::mouseMove(window_, pointOf(position).toPoint()); }
    void hover(const QString& text) { QTest::mouseMove(window_, pointOf(text).toPoint()); }

    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    QQuickItem* view_ = nullptr;
};

// The class with `Q_OBJECT` is defined in this source file, so the code moc generates for it has
// to be included here, after the definition.
QTEST_MAIN(TestMarkdownWidget)
#include "test_markdown_widget.moc"
