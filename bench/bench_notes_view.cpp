// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// What a huge note and a huge folder cost the notes panel on the screen: the time from the
// service's reply to the first painted frame that shows it, and the 99th-percentile frame time
// while scrolling through it a wheel step per frame. Each case runs beside a 10 KB note in the
// same run, the size of an ordinary note, and the summary gives every figure as a ratio to it.
// Run offscreen with the software renderer, as the view tests do:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software bench/bench_notes_view

#include "clock/clock.h"
#include "loopback_server.h"
#include "screen/chat_screen_state.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

namespace {

const QByteArray kWindowQml = R"(
import QtQuick
import QtQuick.Controls.Material
import Tarvo

ApplicationWindow {
    id: window
    required property ChatScreenState screen
    width: 400
    height: 720
    visible: true
    font.pixelSize: Theme.bodySize
    color: Theme.background
    Material.theme: Material.Light

    NotesPanel {
        anchors.fill: parent
        focus: true
        notes: window.screen.notes
        selection: window.screen.textSelection
    }
}
)";

constexpr int kScrollFrames = 300;
constexpr double kWheelStep = 120;

// A note of about `size` characters of headings, paragraphs, lists and a code block.
QByteArray ordinaryNote(qsizetype size) {
    QString note = QStringLiteral("# A long note\n\n");
    for (int k = 0; note.size() < size; ++k) {
        note += QStringLiteral("## Part %1\n\nSome words of part %1 with **bold** text, a "
                               "[link](other.md) and `code`, then more words to fill a line or "
                               "two of the panel.\n\n- [ ] a task of part %1\n- [x] a done task\n"
                               "- an item\n\n```\ncode of part %1\n```\n\n")
                    .arg(k);
    }
    return note.toUtf8();
}

// One line of words run together without a space: nothing to break it at.
QByteArray oneLongLine(qsizetype size) {
    QByteArray line;
    line.reserve(size);
    while (line.size() < size)
        line += "wordswithoutspaces";
    return line.left(size) + '\n';
}

QByteArray bigFolder(int entries) {
    QByteArray tree = "[";
    for (int k = 0; k < entries; ++k) {
        tree += QStringLiteral(R"(%1{"name":"note-%2.md","type":"file","path":"note-%2.md",)"
                               R"("last_modified":"2024-05-02T08:30:00Z"})")
                    .arg(k ? "," : "")
                    .arg(k, 5, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    return tree + "]";
}

struct Figures {
    double firstFrameMs = 0;
    double p99FrameMs = 0;
    int frames = 0;
};

class Panel {
public:
    Panel() {
        server_.routes["GET /conversations"] = {200, "application/json", "[]"};
        server_.routes["GET /notes/"] = {200, "application/json", bigFolder(1)};
        server_.answer = {200, "application/json", "{}"};
        if (!server_.listen())
            qFatal("no loopback server");
        screen_ = std::make_unique<ChatScreenState>(AppConfig{server_.baseUrl()}, clock_);
        screen_->initState();
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        waitFor([&] { return screen_->signIn()->isLoggedIn(); });
        engine_.addImportPath("qrc:/");
        engine_.setInitialProperties({{"screen", QVariant::fromValue(screen_.get())}});
        engine_.loadData(kWindowQml);
        window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().value(0));
        if (!window_)
            qFatal("no window");
        notes().toggleNotesPanel();
        waitFor([&] { return notes().browser()->body() == NotesBrowser::Body::List; });
    }

    NotesPanelState& notes() { return *screen_->notes(); }

    // Opens the note `text` from a fresh folder listing it, and measures it.
    Figures openNote(const QByteArray& text) {
        server_.routes["GET /notes/note-00000.md"] = {200, "text/markdown; charset=utf-8", text};
        server_.routes["GET /notes/note-00000.md"].held = true;
        notes().browser()->openEntry(0);
        waitFor([&] { return server_.heldCount() == 1; });
        return measure("notePieces", [](QQuickItem* list) {
            return list->isVisible() && list->property("count").toInt() > 0;
        });
    }

    Figures openFolder(const QByteArray& tree, int entries) {
        server_.routes["GET /notes/"] = {200, "application/json", tree};
        server_.routes["GET /notes/"].held = true;
        notes().browser()->refreshNotesList();
        waitFor([&] { return server_.heldCount() == 1; });
        Figures figures = measure("folderList", [entries](QQuickItem* list) {
            return list->isVisible() && list->property("count").toInt() == entries;
        });
        server_.routes["GET /notes/"] = {200, "application/json", bigFolder(1)};
        return figures;
    }

    void back() {
        notes().goBackInNotesPanel();
        waitFor([&] { return notes().browser()->body() == NotesBrowser::Body::List; });
        window_->grabWindow();
    }

private:
    template <typename Done> static void waitFor(Done done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 60000)
                qFatal("timed out");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // From the release of the held reply to the first frame painted after the view took it, then
    // one frame per wheel step down the view. The screen's state changes at once, the view at
    // the next turn of the event loop: `shown` asks the view.
    Figures measure(const char* view, const std::function<bool(QQuickItem*)>& shown) {
        QQuickItem* list = window_->findChild<QQuickItem*>(view);
        if (!list)
            qFatal("no %s", view);
        Figures figures;
        QElapsedTimer timer;
        timer.start();
        server_.releaseHeld();
        waitFor([&] { return shown(list); });
        window_->grabWindow();
        figures.firstFrameMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

        std::vector<double> frames;
        for (int k = 0; k < kScrollFrames; ++k) {
            if (list->property("atYEnd").toBool())
                break;
            timer.restart();
            list->setProperty("contentY", list->property("contentY").toDouble() + kWheelStep);
            window_->grabWindow();
            frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        figures.frames = static_cast<int>(frames.size());
        if (!frames.empty())
            figures.p99FrameMs = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
        return figures;
    }

    LoopbackServer server_;
    SystemClock clock_;
    std::unique_ptr<ChatScreenState> screen_;
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
};

Panel* panel = nullptr;
std::map<std::string, Figures> results;

void report(benchmark::State& state, const std::string& name, const Figures& figures) {
    state.SetIterationTime(figures.firstFrameMs / 1000);
    state.counters["first_frame_ms"] = figures.firstFrameMs;
    state.counters["p99_frame_ms"] = figures.p99FrameMs;
    state.counters["frames"] = figures.frames;
    results[name] = figures;
}

void note(benchmark::State& state, const std::string& name, const QByteArray& text) {
    for (auto _ : state) {
        const Figures figures = panel->openNote(text);
        report(state, name, figures);
        panel->back();
    }
}

void folder(benchmark::State& state, const std::string& name, int entries) {
    const QByteArray tree = bigFolder(entries);
    for (auto _ : state) {
        const Figures figures = panel->openFolder(tree, entries);
        report(state, name, figures);
        panel->openFolder(bigFolder(1), 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle("Material");
    benchmark::Initialize(&argc, argv);
    Panel thePanel;
    panel = &thePanel;

    const QByteArray baseline = ordinaryNote(10 * 1024);
    const QByteArray megabyte = ordinaryNote(1024 * 1024);
    const QByteArray line = oneLongLine(200 * 1024);
    for (const auto& [name, text] : std::vector<std::pair<std::string, QByteArray>>{
             {"note_10KB", baseline}, {"note_1MB", megabyte}, {"line_200KB", line}}) {
        benchmark::RegisterBenchmark(("open/" + name).c_str(), note, name, text)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RegisterBenchmark("open/folder_5000", folder, std::string("folder_5000"), 5000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();

    const Figures base = results["note_10KB"];
    std::printf("\n%-12s %16s %8s %16s %8s\n", "case", "first frame ms", "ratio", "p99 frame ms",
                "ratio");
    for (const auto& [name, figures] : results) {
        std::printf("%-12s %16.1f %8.1f %16.2f %8.1f\n", name.c_str(), figures.firstFrameMs,
                    figures.firstFrameMs / base.firstFrameMs, figures.p99FrameMs,
                    figures.p99FrameMs / base.p99FrameMs);
    }
    benchmark::Shutdown();
    return 0;
}
