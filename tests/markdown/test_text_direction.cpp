// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/text_direction.h"

#include <QTest>

// Runs one table of short texts through isRtlText, detectTextDirection and getTextDirection, and
// pins where their answers part. Each row of rules_data holds two expected answers: documentRtl
// serves both isRtlText and detectTextDirection, firstCharacterRtl serves getTextDirection alone.
// The first pair looks past markers and blanks to a later letter, while getTextDirection is
// expected to say right-to-left for fewer texts.
class TestTextDirection : public QObject {
    Q_OBJECT

private slots:
    void rules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("documentRtl");
        QTest::addColumn<bool>("firstCharacterRtl");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("markers before Hebrew") << "#   שלום" << true << false;
        // The digits settle the text as left-to-right before the Arabic is reached, whereas the
        // "#" and blanks of the row above are passed over.
        QTest::newRow("digit before Arabic") << "123 مرحبا" << false << false;
        QTest::newRow("byte-order mark") << QString(QChar(0xFEFF)) << true << false;
        QTest::newRow("Syriac") << "ܐܒ" << true << false;
        QTest::newRow("Thaana") << "ހ" << true << false;
        QTest::newRow("punctuation only") << " !? -- ..." << false << false;
        QTest::newRow("blank then Arabic") << " مرحبا" << true << true;
        QTest::newRow("Greek") << "αβ שלום" << false << false;
        QTest::newRow("emoji pair skipped") << "😀 א" << true << false;
        QTest::newRow("Adlam is not in the ranges") << "\U0001E900" << false << false;
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "א" << true << false;
        QTest::newRow("surrogate at end") << "!" + QString(QChar(0xD83D)) << false << false;
        QTest::newRow("presentation forms") << "\uFB1D" << true << false;
        // U+06FF and U+0750 lie on either side of the limit for getTextDirection: it accepts the
        // first and not the second, while isRtlText accepts both.
        QTest::newRow("upper end of Arabic") << "\u06FF" << true << true;
        QTest::newRow("Arabic supplement") << "\u0750" << true << false;
    }
    void rules() {
        QFETCH(QString, text);
        QFETCH(bool, documentRtl);
        QFETCH(bool, firstCharacterRtl);
        QCOMPARE(isRtlText(text), documentRtl);
        QCOMPARE(detectTextDirection(text), documentRtl ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(getTextDirection(text), firstCharacterRtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
};

QTEST_APPLESS_MAIN(TestTextDirection)
#include "test_text_direction.moc"
