// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/markdown_parser.h"
#include "markdown/streaming_split.h"
#include "tree_dump.h"

#include <QStringList>
#include <QTest>

namespace {

QStringList blocksOf(const QString& text) {
    QStringList out;
    for (const BlockPtr& block : MarkdownParser::instance().parse(text))
        out << dumpBlocks(BlockList{block});
    return out;
}

// A long reply of the kinds of blocks whose meaning depends on the lines after them: setext
// headings, lists that go on after a blank line, fenced code, quotes and tables.
QString reply() {
    QString text;
    for (int k = 0; text.size() < 40 * 1024; ++k) {
        text +=
            QStringLiteral("A paragraph %1 with *emphasis* and a [link](https://example.org/%1)\n"
                           "that goes on over a second line.\n\n")
                .arg(k);
        switch (k % 5) {
        case 0:
            text += QStringLiteral("Heading %1\n=========\n\n").arg(k);
            break;
        case 1:
            text += QStringLiteral("1. first\n2. second\n\n3. third after a blank line\n\n");
            break;
        case 2:
            text +=
                QStringLiteral("```cpp\nint f(int x) {\n\n    return x + %1;\n}\n```\n\n").arg(k);
            break;
        case 3:
            text += QStringLiteral("> a quote\n> that goes on\n\n- [ ] a task\n- [x] done\n\n");
            break;
        case 4:
            text += QStringLiteral("| a | b |\n|---|---|\n| %1 | 2 |\n\n").arg(k);
            break;
        }
    }
    return text;
}

} // namespace

class TestStreamingSplit : public QObject {
    Q_OBJECT

private slots:
    // At every step of the stream the head's blocks are exactly the first blocks of the whole
    // text, and stay so: the tail parsed alone gives the rest.
    void theHeadIsFinalAndTheTailStaysShort() {
        const QString whole = reply();
        StreamingSplit split;
        qsizetype longestTail = 0;
        int cuts = 0;
        QString head;
        for (qsizetype end = 37, step = 0; end < whole.size(); end += 37, ++step) {
            const QString text = whole.first(end);
            const bool moved = split.update(text);
            if (moved) {
                ++cuts;
                QVERIFY(split.cut() > head.size());
                head = text.first(split.cut());
            }
            if (split.cut() == 0)
                continue;
            QVERIFY(text.startsWith(head));
            longestTail = std::max(longestTail, text.size() - split.cut());
            if (!moved && step % 50 != 0)
                continue;
            const QStringList all = blocksOf(text);
            const QStringList front = blocksOf(head);
            QCOMPARE(all.first(front.size()), front);
            QCOMPARE(all.sliced(front.size()), blocksOf(text.sliced(split.cut())));
        }
        QVERIFY(cuts >= 4);
        QVERIFY2(longestTail <= StreamingSplit::kTailLimit + 200,
                 qPrintable(QString::number(longestTail)));
    }

    // A text that ends in a blank line is not cut before that line alone: a tail of blank lines
    // would show as an empty line under the head.
    void theTailIsNeverBlankLinesAlone() {
        QString text;
        for (int k = 0; text.size() <= StreamingSplit::kTailLimit; ++k)
            text += QStringLiteral("Paragraph %1 of a reply.\n\n").arg(k);
        for (const QString& end : {QString(), QStringLiteral("\n"), QStringLiteral("  \n")}) {
            StreamingSplit split;
            QVERIFY(split.update(text + end));
            QVERIFY2(!(text + end).sliced(split.cut()).trimmed().isEmpty(), qPrintable(end));
        }
    }

    // The tail passes its limit while the last lines can still change the block before them.
    void aBlockThatTheNextLinesCanChangeIsNotCutOff_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("next");
        QTest::newRow("list after a blank line") << "1. first\n\n"
                                                 << "2. second\n";
        QTest::newRow("setext heading") << "Title\n"
                                        << "=====\n";
        QTest::newRow("quote") << "> a quote\n"
                               << "> goes on\n";
        QTest::newRow("table") << "| a | b |\n"
                               << "|---|---|\n| 1 | 2 |\n";
    }
    void aBlockThatTheNextLinesCanChangeIsNotCutOff() {
        QFETCH(QString, open);
        QFETCH(QString, next);
        QString text;
        while (text.size() <= StreamingSplit::kTailLimit)
            text += QStringLiteral("A paragraph of filler text.\n\n");
        text += open;
        StreamingSplit split;
        QVERIFY(split.update(text));
        const QString head = text.first(split.cut());
        text += next;
        split.update(text);
        const QStringList all = blocksOf(text);
        const QStringList front = blocksOf(head);
        QCOMPARE(all.first(front.size()), front);
        QCOMPARE(all.sliced(front.size()), blocksOf(text.sliced(head.size())));
    }

    void aTextThatDoesNotGoOnStartsOver() {
        const QString whole = reply();
        StreamingSplit split;
        QVERIFY(split.update(whole.first(20 * 1024)));
        QVERIFY(split.cut() > 0);
        QVERIFY(!split.update(QStringLiteral("Something else")));
        QCOMPARE(split.cut(), 0);
        QVERIFY(split.update(whole.first(20 * 1024)));
        split.reset();
        QCOMPARE(split.cut(), 0);
    }

    // A block that is still open cannot be cut: a long code block stays in the tail whole.
    void anOpenBlockIsNotCut() {
        StreamingSplit split;
        QString text = QStringLiteral("```\n");
        while (text.size() < 3 * StreamingSplit::kTailLimit) {
            text += QStringLiteral("line of code\n");
            QVERIFY(!split.update(text));
        }
        QCOMPARE(split.cut(), 0);
        text += QStringLiteral("```\n\nAfter.\n");
        QVERIFY(split.update(text + QString(StreamingSplit::kTailLimit / 2, u'x')));
        QVERIFY(split.cut() > text.lastIndexOf(QStringLiteral("```")));
        QVERIFY(split.cut() <= text.indexOf(QStringLiteral("After.")));
    }

    void theHeadGivesTheDirection_data() {
        QTest::addColumn<QString>("head");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("Latin") << "Hello" << Qt::LeftToRight;
        QTest::newRow("Hebrew after markers") << "# שלום" << Qt::RightToLeft;
        QTest::newRow("no strong character") << "- !?\n- ..." << Qt::LayoutDirectionAuto;
    }
    void theHeadGivesTheDirection() {
        QFETCH(QString, head);
        QFETCH(Qt::LayoutDirection, direction);
        StreamingSplit split;
        const QString text = head + QStringLiteral("\n\n") +
                             QString(StreamingSplit::kTailLimit, u'.') + QStringLiteral("\n\n.");
        QVERIFY(split.update(text));
        QCOMPARE(split.headDirection(), direction);
    }
};

QTEST_APPLESS_MAIN(TestStreamingSplit)
#include "test_streaming_split.moc"
