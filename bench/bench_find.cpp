// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// What find costs. Over the message list alone: the count for each key typed into the field,
// over a history of 10,000 entries of every kind and over one 1 MB reply, against a plain
// case-insensitive scan of the entries' markdown sources, the floor of any search. In the real
// window (offscreen, software renderer, signed in to the development service): from a key press
// in the field to the count shown and to the first painted frame with the current match
// selected, and the longest frame interval while a word is typed.
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software bench/bench_find

#include "clock/manual_clock.h"
#include "screen/conversation_export.h"
#include "screen/message_list_model.h"
#include "screen/text_finder.h"
#include "window_session.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

namespace {

constexpr int kEntries = 10000;
const QString kWord = QStringLiteral("config");

// A history as a long working session has it: questions, replies with markup and code, tool
// calls with their arguments and results. Few entries hold the word looked for.
QList<std::shared_ptr<ChatMessage>> history(int count) {
    QList<std::shared_ptr<ChatMessage>> entries;
    for (int k = 0; k < count; ++k) {
        ChatMessageFields fields;
        switch (k % 4) {
        case 0:
            fields = {.isUser = true,
                      .type = "user",
                      .text = QString("Question %1: how do I read the settings file?").arg(k)};
            break;
        case 1:
            fields = {.type = "assistant",
                      .text = QString("Here is **answer %1**. The steps:\n\n- open the file\n"
                                      "- read each line with `split`\n- keep the values\n\n"
                                      "```\nfor line in lines:\n    key, value = line.split('=')\n"
                                      "```\n\nThat is all there is to it, %2.")
                                  .arg(k)
                                  .arg(k % 97 == 1 ? QString("config") : QString("really"))};
            break;
        case 2:
            fields = {.type = "tool_request",
                      .toolInfo = Json{{"tools",
                                        {Json{{"tool", "read_file"},
                                              {"input", Json{{"path", "notes/plan.md"}}}}}}}};
            break;
        default:
            fields = {.type = "tool_result",
                      .toolInfo = Json{{"tool", "read_file"}, {"is_error", false}},
                      .text = "{\"lines\": 40, \"first\": \"# Plan for the quarter\"}"};
            break;
        }
        fields.freshId = true;
        entries.prepend(std::make_shared<ChatMessage>(std::move(fields)));
    }
    return entries;
}

QString megabyteReply() {
    const QString line = QStringLiteral("A line of the **long** reply, with `code` and words.\n\n");
    return line.repeated(1024 * 1024 / line.size()) + QStringLiteral("The end: config.");
}

double ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The floor: the markdown sources scanned for the query, nothing else.
double plainScan(const QList<std::shared_ptr<ChatMessage>>& entries, const QString& query) {
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    for (const auto& entry : entries) {
        for (qsizetype at = entry->text().indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = entry->text().indexOf(query, at + query.size(), Qt::CaseInsensitive))
            ++found;
    }
    const double elapsed = ms(timer);
    std::printf("    (plain scan found %d)\n", found);
    return elapsed;
}

void modelCase(const char* name, QList<std::shared_ptr<ChatMessage>> entries) {
    ManualClock clock;
    MessageService store;
    store.messages = entries;
    MessageListModel model(store, clock);
    TextFinder finder(model, model);
    QElapsedTimer timer;
    timer.start();
    finder.open();
    const double open = ms(timer);
    std::vector<double> keys;
    for (qsizetype length = 1; length <= kWord.size(); ++length) {
        timer.restart();
        finder.setQuery(kWord.left(length));
        keys.push_back(ms(timer));
    }
    const double floor = plainScan(entries, kWord);
    std::printf("%s: open (reads every entry's text) %.1f ms; per key typed: first %.2f ms, "
                "median %.2f ms, slowest %.2f ms; %d matches of \"%s\"; plain scan of the sources "
                "%.2f ms (x%.1f)\n",
                name, open, keys.front(), median(keys), *std::max_element(keys.begin(), keys.end()),
                finder.count(), qPrintable(kWord), floor, median(keys) / std::max(floor, 1e-3));
}

// "Save Conversation As…" of the same history: the markdown made, and written to a file.
void saveCase(const QList<std::shared_ptr<ChatMessage>>& entries) {
    QTemporaryDir folder;
    std::vector<double> made;
    std::vector<double> written;
    qsizetype size = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QString text =
            conversation_export::markdown(QStringLiteral("A long session"), entries);
        made.push_back(ms(timer));
        timer.restart();
        if (const auto failure = conversation_export::write(folder.filePath("saved.md"), text))
            std::fprintf(stderr, "bench_find: %s\n", qPrintable(*failure));
        written.push_back(ms(timer));
        size = text.toUtf8().size();
    }
    std::printf("save 10,000 entries (%.1f MB of markdown), median of 5: made %.1f ms, written "
                "%.1f ms, in all %.1f ms\n",
                static_cast<double>(size) / 1e6, median(made), median(written),
                median(made) + median(written));
}

struct WindowFigures {
    std::vector<double> toCount;
    std::vector<double> toPaint;
    double longestFrame = 0;
};

// Types the word into the find bar a key a frame, as fast as the window draws.
WindowFigures typeInWindow(LiveWindow& live) {
    WindowFigures figures;
    QQuickWindow* window = live.window();
    QKeyEvent open(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    QGuiApplication::sendEvent(window, &open);
    live.waitForFrame();
    QQuickItem* count = live.item(QStringLiteral("findCount"));
    if (!count) {
        std::fprintf(stderr, "bench_find: the find bar did not open\n");
        return figures;
    }
    QElapsedTimer sinceLast;
    const auto frames = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (sinceLast.isValid())
            figures.longestFrame = std::max(figures.longestFrame, ms(sinceLast));
        sinceLast.restart();
    });
    for (const QChar c : kWord) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QGuiApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QGuiApplication::sendEvent(window, &release);
        if (!count->property("text").toString().isEmpty())
            figures.toCount.push_back(ms(timer));
        // The match's entry is built and selected in the frame that follows.
        live.waitForFrame();
        figures.toPaint.push_back(ms(timer));
    }
    QObject::disconnect(frames);
    std::printf("    count reads \"%s\"\n", qPrintable(count->property("text").toString()));
    QKeyEvent close(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &close);
    live.waitForFrame();
    return figures;
}

void windowCase(const char* name, const QList<std::shared_ptr<ChatMessage>>& entries) {
    LiveWindow live;
    if (!live.signIn())
        return;
    live.screen().setState(ScreenArea::Timeline,
                           [&] { live.screen().context().messageService.messages = entries; });
    LiveWindow::waitUntil([&] { return live.screen().timeline()->model()->rowCount() > 0; }, 5000);
    live.waitForFrame();
    LiveWindow::wait(300);
    const WindowFigures figures = typeInWindow(live);
    if (figures.toPaint.empty())
        return;
    std::printf(
        "%s, in the window: key to count first %.1f ms, median %.1f ms, slowest %.1f ms; "
        "key to the painted match first %.1f ms, median %.1f ms, slowest %.1f ms; longest "
        "frame interval while typing %.1f ms\n",
        name, figures.toCount.empty() ? 0 : figures.toCount.front(), median(figures.toCount),
        figures.toCount.empty() ? 0
                                : *std::max_element(figures.toCount.begin(), figures.toCount.end()),
        figures.toPaint.front(), median(figures.toPaint),
        *std::max_element(figures.toPaint.begin(), figures.toPaint.end()), figures.longestFrame);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const auto entries = history(kEntries);
    const QList<std::shared_ptr<ChatMessage>> reply{std::make_shared<ChatMessage>(
        ChatMessageFields{.type = "assistant", .freshId = true, .text = megabyteReply()})};
    modelCase("10,000 entries", entries);
    modelCase("1 MB reply", reply);
    saveCase(entries);
    windowCase("10,000 entries", entries);
    windowCase("1 MB reply", reply);
    return 0;
}
