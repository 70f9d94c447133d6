// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The chat window as it runs, measured from its own frame signals beside a baseline of the same
// run. Without arguments it runs every scenario in a process of its own (so each has its own
// memory figures) on each backend, and prints the figures and their ratios:
//   bench_window [--idle-seconds N] [--runs N] [--backend software|default] [--only LIST]
// A scenario alone prints its raw figures as name=value:
//   bench_window startup | idle SECONDS | stream | history | wheel [NOTCHES] | huge |
//                outside [LARGEST_KB]
// (bench_window history-frame ID ENTRIES FILE is the helper that history runs.)

#include "app/startup.h"
#include "ui/markdown_view_model.h"
#include "window_probe.h"
#include "window_session.h"
#include "window_texts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

using namespace window_probe;

namespace {

constexpr int kDeltasPerSecond = 200;
constexpr qint64 kDeltaPeriodNs = 1'000'000'000 / kDeltasPerSecond;

// Calls `onSwap` with the swap time of the first frame that starts once `ready` holds. The
// check runs as the frame starts, on the window's own thread, so the frame shows what it saw.
class FirstFrameWhere {
public:
    FirstFrameWhere(QQuickWindow* window, std::function<bool()> ready)
        : ready_(std::move(ready)) {
        started_ = QObject::connect(
            window, &QQuickWindow::afterAnimating, window,
            [this] {
                if (!marked_ && at_ == 0 && ready_())
                    marked_ = true;
            },
            Qt::DirectConnection);
        swapped_ = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                if (marked_ && at_ == 0)
                    at_ = monotonicNs();
            },
            Qt::DirectConnection);
    }
    ~FirstFrameWhere() {
        QObject::disconnect(started_);
        QObject::disconnect(swapped_);
    }
    FirstFrameWhere(const FirstFrameWhere&) = delete;
    FirstFrameWhere& operator=(const FirstFrameWhere&) = delete;
    qint64 at() const { return at_; }

private:
    QMetaObject::Connection started_;
    QMetaObject::Connection swapped_;
    std::function<bool()> ready_;
    std::atomic<bool> marked_ = false;
    std::atomic<qint64> at_ = 0;
};

// Start-up as tarvo runs it, to the first frame of the sign-in form.
int startup(Application& app) {
    std::unique_ptr<FirstFrameWhere> form;
    return runProgram(app, AppConfig{QStringLiteral("http://127.0.0.1:9")},
                      [&form](QQuickWindow& window, ChatScreenState& screen) {
                          form = std::make_unique<FirstFrameWhere>(&window, [&screen] {
                              return !screen.signIn()->isCheckingStoredLogin();
                          });
                          QObject::connect(
                              &window, &QQuickWindow::frameSwapped, qApp,
                              [&form, &window] {
                                  if (form->at() == 0)
                                      return;
                                  report("first_frame_at_ns", double(form->at()));
                                  report("rss_mb", rssMb());
                                  report("graphics_api",
                                         double(window.rendererInterface()->graphicsApi()));
                                  QCoreApplication::exit(0);
                              },
                              Qt::QueuedConnection);
                      });
}

// The message input's cursor blinks for this long after the last key, click or focus change.
constexpr int kBlinkTimeoutMs = 10'000;

int idle(int seconds, bool focused) {
    LiveWindow live;
    if (!live.signIn())
        return 1;
    // A focused input blinks its cursor for a while, as the empty window's field does for ever;
    // without the focus, what is left are the window's own wake-ups.
    QQuickItem* input = live.item(QStringLiteral("messageInput"));
    if (focused)
        input->forceActiveFocus();
    else
        input->setFocus(false);
    LiveWindow::wait(2000);
    if (focused) {
        // From the settled window to the end of the blink, then idle after it.
        FrameRecorder blinking(live.window());
        const qint64 start = monotonicNs();
        LiveWindow::wait(kBlinkTimeoutMs - 2000);
        report("blinking_frames_per_s", blinking.swaps() / (double(monotonicNs() - start) / 1e9));
        LiveWindow::wait(2000);
    }
    FrameRecorder frames(live.window());
    const qint64 cpu = processCpuNs();
    const qint64 wall = monotonicNs();
    LiveWindow::wait(seconds * 1000);
    const double elapsed = double(monotonicNs() - wall);
    report("idle_cpu_percent", 100.0 * double(processCpuNs() - cpu) / elapsed);
    report("idle_frames_per_s", frames.swaps() / (elapsed / 1e9));
    report("idle_frames", frames.swaps());
    return 0;
}

struct StreamFigures {
    std::vector<double> work;
    std::vector<double> intervals;
    double cpuMs = 0;
    double seconds = 0;
    int renders = 0;
    int frames = 0;
    // Main-thread CPU of each second, and the reply's length at its end.
    std::vector<std::pair<double, int>> perSecond;

    void add(const StreamFigures& other) {
        work.insert(work.end(), other.work.begin(), other.work.end());
        intervals.insert(intervals.end(), other.intervals.begin(), other.intervals.end());
        cpuMs += other.cpuMs;
        seconds += other.seconds;
        renders += other.renders;
        frames += other.frames;
    }
};

// The markdown views under `root` in the item tree (delegates are items of the list, not
// objects it owns).
QList<MarkdownViewModel*> markdownViews(QQuickItem* root) {
    QList<MarkdownViewModel*> found;
    const auto walk = [&](auto&& self, QQuickItem* item) -> void {
        found << item->findChildren<MarkdownViewModel*>(Qt::FindDirectChildrenOnly);
        for (QQuickItem* child : item->childItems())
            self(self, child);
    };
    walk(walk, root);
    return found;
}

// The views of the streamed reply: its text, and the tail a long reply streams into.
QList<MarkdownViewModel*> streamingViews(LiveWindow& live) {
    QList<MarkdownViewModel*> found;
    for (auto* view : markdownViews(live.messageList())) {
        auto* item = qobject_cast<QQuickItem*>(view->parent());
        if (item && item->isVisible() &&
            (item->objectName() == QLatin1String("messageText") ||
             item->objectName() == QLatin1String("messageTextTail")))
            found << view;
    }
    return found;
}

// Streams `reply` from `from` to its end at 200 deltas a second into a fresh streaming entry,
// whose first `from` characters arrived at once before the measurement.
StreamFigures streamPass(LiveWindow& live, const QString& reply, int from, int deltaSize) {
    using namespace window_texts;
    live.clearHistory();
    live.deliver(messageStartFrame(QStringLiteral("bench")));
    if (from > 0)
        live.deliver(messageDeltaFrame(reply.left(from)));
    live.waitForFrame();
    LiveWindow::wait(300);
    QStringList frames;
    for (const QString& piece : deltas(reply.mid(from), deltaSize))
        frames << messageDeltaFrame(piece);

    StreamFigures figures;
    // Every render of the reply's views counts: the tail of a long reply takes the deltas, and
    // its head renders again when it takes a finished block from the tail.
    QSet<MarkdownViewModel*> counted;
    std::vector<QMetaObject::Connection> counting;
    const auto countViews = [&] {
        for (MarkdownViewModel* view : streamingViews(live)) {
            if (!counted.contains(view)) {
                counted.insert(view);
                counting.push_back(QObject::connect(view, &MarkdownViewModel::rendered,
                                                    [&] { ++figures.renders; }));
            }
        }
    };
    countViews();
    if (counted.isEmpty())
        std::fprintf(stderr, "bench_window: the streamed reply has no view\n");

    FrameRecorder recorder(live.window());
    recorder.start();
    const qint64 cpuStart = threadCpuNs();
    const qint64 start = monotonicNs();
    qint64 secondCpu = cpuStart;
    qint64 secondEnd = start + 1'000'000'000;
    int sent = 0;
    int length = from;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(int(kDeltaPeriodNs / 1'000'000));
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        const qint64 now = monotonicNs();
        // What is due by now arrives now, as a channel delivers what queued up.
        const auto due = std::min<qsizetype>(frames.size(), (now - start) / kDeltaPeriodNs + 1);
        countViews();
        for (; sent < due; ++sent) {
            live.deliver(frames[sent]);
            length += int(
                std::min<qsizetype>(deltaSize, reply.size() - from - qsizetype(sent) * deltaSize));
        }
        if (now >= secondEnd) {
            const qint64 cpu = threadCpuNs();
            figures.perSecond.emplace_back(double(cpu - secondCpu) / 1e6, length);
            secondCpu = cpu;
            secondEnd += 1'000'000'000;
        }
        if (sent == frames.size())
            loop.quit();
    });
    timer.start();
    loop.exec();
    live.waitForFrame();
    recorder.stop();
    figures.cpuMs = double(threadCpuNs() - cpuStart) / 1e6;
    figures.seconds = double(monotonicNs() - start) / 1e9;
    figures.work = recorder.work();
    figures.intervals = recorder.intervals();
    figures.frames = recorder.frames();
    for (const QMetaObject::Connection& connection : counting)
        QObject::disconnect(connection);
    live.deliver(messageEndFrame());
    live.waitForFrame();
    return figures;
}

void reportStream(const char* prefix, const StreamFigures& f) {
    const auto name = [prefix](const char* what) { return std::string(prefix) + "_" + what; };
    report(name("p99_frame_ms").c_str(), percentile(f.work, 99));
    report(name("p99_interval_ms").c_str(), percentile(f.intervals, 99));
    report(name("max_interval_ms").c_str(), maximum(f.intervals));
    report(name("max_frame_ms").c_str(), maximum(f.work));
    report(name("renders_per_frame").c_str(), f.frames > 0 ? double(f.renders) / f.frames : 0);
    report(name("frames_per_s").c_str(), f.frames / f.seconds);
    report(name("cpu_ms_per_s").c_str(), f.cpuMs / f.seconds);
}

// The reply's last 2 KB streamed with the reply at 2 KB and at 200 KB, several passes each,
// then the whole 200 KB from its start.
int stream() {
    LiveWindow live;
    if (!live.signIn())
        return 1;
    constexpr int kReply = 200 * 1024;
    constexpr int kWindow = 2 * 1024;
    constexpr int kPasses = 5;
    const QString reply = window_texts::realisticReply(kReply);
    for (const int size : {2 * 1024, kReply}) {
        StreamFigures all;
        for (int pass = 0; pass < kPasses; ++pass)
            all.add(streamPass(live, reply.left(size), size - kWindow, 10));
        reportStream(size == kReply ? "at200k" : "at2k", all);
    }
    const StreamFigures whole = streamPass(live, reply, 0, 100);
    reportStream("whole", whole);
    // Main-thread CPU in the second after 10 % of the reply and in the last whole second.
    if (whole.perSecond.size() >= 3) {
        report("whole_first_second_cpu_ms", whole.perSecond[1].first);
        report("whole_first_second_length_kb", whole.perSecond[1].second / 1024.0);
        report("whole_last_second_cpu_ms", whole.perSecond.back().first);
        report("whole_last_second_length_kb", whole.perSecond.back().second / 1024.0);
    }
    return 0;
}

bool inToolPanel(const QObject* object) {
    for (; object; object = object->parent()) {
        for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
            if (QByteArray(meta->className()).startsWith("ToolPanel"))
                return true;
        }
    }
    return false;
}

// Scrolls the list toward the oldest entry by `step` pixels a frame until it is there or
// `limitMs` passed; true when it got there.
bool scrollToOldest(LiveWindow& live, FrameRecorder& recorder, double step, int limitMs) {
    QQuickItem* list = live.messageList();
    // The user's own scroll leaves the newest entry, or the list would follow every change of
    // its estimated height back to it.
    if (!list->parentItem()->setProperty("keepsToNewest", false))
        std::fprintf(stderr, "bench_window: the list has no keepsToNewest\n");
    recorder.start();
    const qint64 start = monotonicNs();
    while (!list->property("atYBeginning").toBool()) {
        if (monotonicNs() - start > qint64(limitMs) * 1'000'000)
            break;
        const double y = list->property("contentY").toDouble();
        const double top = list->property("originY").toDouble();
        list->setProperty("contentY", std::max(top, y - step));
        live.waitForFrame();
    }
    recorder.stop();
    return list->property("atYBeginning").toBool();
}

// Builds the history frame in a process of its own and writes it to `path`: what building it
// takes (the JSON tree, its text, the allocator's left-overs) is then no part of the window's
// memory, and the window holds the frame's text only, as a channel that received it does.
int writeHistoryFrame(qint64 conversation, int entries, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(window_texts::historyFrame(conversation, entries).toUtf8()) < 0) {
        std::fprintf(stderr, "bench_window: the history frame could not be written to %s\n",
                     qPrintable(path));
        return 1;
    }
    return 0;
}

// The frame that writeHistoryFrame wrote, as text.
QString readHistoryFrame(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Mapped, so that reading it leaves nothing behind in the heap but the text.
    uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), file.size());
    file.unmap(bytes);
    return text;
}

int history() {
    LiveWindow live;
    if (!live.signIn())
        return 1;
    constexpr int kEntries = 10'000;
    live.clearHistory();
    const qint64 conversation = *live.screen().context().conversationService.currentConversationId;
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.json"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("history-frame"), QString::number(conversation),
                           QString::number(kEntries), path}) != 0)
        return 1;
    LiveWindow::wait(1000);
    report("signed_in_empty_rss_mb", rssMb());
    report("history_frame_mb", double(QFile(path).size()) / (1024 * 1024));
    QQuickItem* list = live.messageList();
    FirstFrameWhere shown(live.window(), [list] { return list->property("count").toInt() > 0; });
    qint64 arrival = 0;
    qint64 dispatched = 0;
    {
        const QString frame = readHistoryFrame(path);
        arrival = monotonicNs();
        live.deliver(frame);
        dispatched = monotonicNs();
    }
    LiveWindow::waitUntil([&] { return shown.at() != 0; }, 30000);
    report("history_dispatch_ms", double(dispatched - arrival) / 1e6);
    report("history_first_frame_ms", double(shown.at() - arrival) / 1e6);
    LiveWindow::wait(1000);
    report("history_rss_mb", rssMb());
    const auto views = markdownViews(list);
    report("history_markdown_views", double(views.size()));
    report("history_markdown_views_in_tool_panels",
           double(std::count_if(views.begin(), views.end(), inToolPanel)));

    FrameRecorder recorder(live.window());
    // First 5 s with the step of the list's fastest flick on a 60 Hz display; then on to the
    // oldest entry at 400 px a frame.
    const double fastest = list->property("maximumFlickVelocity").toDouble();
    report("flick_max_velocity", fastest);
    scrollToOldest(live, recorder, fastest / 60, 5000);
    report("fastest_p99_interval_ms", percentile(recorder.intervals(), 99));
    report("fastest_max_interval_ms", maximum(recorder.intervals()));
    const qint64 start = monotonicNs();
    const bool reached = scrollToOldest(live, recorder, 400, 120000);
    report("flick_reached_oldest", reached ? 1 : 0);
    report("flick_seconds", double(monotonicNs() - start) / 1e9);
    report("flick_frames", recorder.frames());
    report("flick_p99_interval_ms", percentile(recorder.intervals(), 99));
    report("flick_p99_frame_ms", percentile(recorder.work(), 99));
    report("flick_max_interval_ms", maximum(recorder.intervals()));
    report("flick_rss_mb", rssMb());
    return 0;
}

// The wheel turned through a history of 10,000 entries from the newest up, as the baseline turns
// it through its plain list of as many rows.
int wheel(int notches) {
    LiveWindow live;
    if (!live.signIn())
        return 1;
    const qint64 conversation = *live.screen().context().conversationService.currentConversationId;
    live.deliver(window_texts::historyFrame(conversation, 10'000));
    QQuickItem* list = live.messageList();
    LiveWindow::waitUntil([list] { return list->property("count").toInt() > 0; }, 30000);
    LiveWindow::wait(2000);
    reportWheel(turnWheel(live.window(), list, notches, kWheelPeriodMs));
    return 0;
}

// One entry of 1 MB: from its arrival (or its panel's opening) to the first frame that shows
// it, and a scroll through it.
void hugeCase(LiveWindow& live, const char* name, const QString& text, bool toolResult) {
    using namespace window_texts;
    live.clearHistory();
    QQuickItem* list = live.messageList();
    // Back to the newest entry, as the button does, after the scroll of the case before.
    QMetaObject::invokeMethod(list->parentItem(), "jumpToNewest");
    LiveWindow::wait(300);
    ChatTimeline& timeline = *live.screen().timeline();
    std::function<bool()> ready = [list] { return list->property("count").toInt() > 0; };
    if (toolResult) {
        live.deliver(toolResultFrame(text));
        live.waitForFrame();
        LiveWindow::wait(300);
        ready = [list] { return !markdownViews(list).isEmpty(); };
    }
    FrameRecorder recorder(live.window());
    FirstFrameWhere shown(live.window(), ready);
    recorder.start();
    const qint64 arrival = monotonicNs();
    if (toolResult) {
        MessageListModel& model = *timeline.model();
        timeline.setExpanded(model.data(model.index(0), MessageListModel::MessageIdRole).toString(),
                             true);
    } else {
        live.deliver(messageStartFrame(QStringLiteral("huge")));
        live.deliver(messageDeltaFrame(text));
        live.deliver(messageEndFrame());
    }
    LiveWindow::waitUntil([&] { return shown.at() != 0; }, 60000);
    live.waitForFrame();
    recorder.stop();
    const auto key = [name](const char* what) { return std::string(name) + "_" + what; };
    report(key("first_frame_ms").c_str(), double(shown.at() - arrival) / 1e6);
    report(key("rss_mb").c_str(), rssMb());
    const bool reached = scrollToOldest(live, recorder, 300, 20000);
    report(key("scroll_reached_top").c_str(), reached ? 1 : 0);
    report(key("scroll_frames").c_str(), recorder.frames());
    report(key("scroll_p99_interval_ms").c_str(), percentile(recorder.intervals(), 99));
    report(key("scroll_max_interval_ms").c_str(), maximum(recorder.intervals()));
}

int huge() {
    LiveWindow live;
    if (!live.signIn())
        return 1;
    constexpr int kSize = 1024 * 1024;
    const QString line = window_texts::unbrokenLine(kSize);
    const QString markdown = window_texts::realisticReply(kSize);
    hugeCase(live, "reply_line", line, false);
    hugeCase(live, "reply_markdown", markdown, false);
    hugeCase(live, "result_line", line, true);
    hugeCase(live, "result_markdown", markdown, true);
    return 0;
}

// Texts from outside that plain labels show: an unexpected frame, an "error" frame, a rate
// limit's message and a failed save's notification, each at 1 KB, 1 MB and 10 MB. The window
// is asked for a frame every 16 ms meanwhile, as an animation would, so that the longest
// interval between two frames, from just before the arrival until a second after it, is how
// long the window stood still.
int outside(qsizetype largestKb) {
    LiveWindow live;
    if (!live.signIn())
        return 1;
    ScreenContext& context = live.screen().context();
    const auto settle = [&] {
        live.clearHistory();
        live.screen().setState(kChannelAreas, [&] {
            ConnectionStateService& state = context.appState->connectionState;
            state.hasServerError = false;
            state.serverErrorMessage.clear();
            state.isRateLimited = false;
            state.rateLimitMessage.clear();
        });
        context.notifications.clear();
        LiveWindow::wait(300);
    };
    // Each kind makes what arrives beforehand, and its arrival is what is measured.
    const auto frame = [&live](const Json& json) {
        return [&live, text = QString::fromStdString(json.dump())] { live.deliver(text); };
    };
    using Arrival = std::function<void()>;
    const std::vector<std::pair<const char*, std::function<Arrival(const QString&)>>> kinds = {
        {"unexpected",
         [&](const QString& text) {
             return frame({{"type", "mystery"}, {"data", text.toStdString()}});
         }},
        {"error",
         [&](const QString& text) {
             return frame({{"type", "error"}, {"error", text.toStdString()}});
         }},
        {"rate_limit",
         [&](const QString& text) {
             return frame({{"type", "rate_limit_retry"},
                           {"attempt", 1},
                           {"max_attempts", 3},
                           {"retry_delay_seconds", 30},
                           {"error_message", text.toStdString()}});
         }},
        {"save_failure",
         [&](const QString& text) {
             return Arrival([&context, message = "Failed to save note: 500 " + text] {
                 context.showError(message);
             });
         }},
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, live.window(), [&live] { live.window()->update(); });
    ticks.start(16);
    for (const auto& [name, make] : kinds) {
        for (const qsizetype kb : {qsizetype(1), qsizetype(1024), qsizetype(10 * 1024)}) {
            if (kb > largestKb)
                continue;
            settle();
            const Arrival arrive = make(window_texts::unbrokenLine(int(kb * 1024)));
            FrameRecorder recorder(live.window());
            recorder.start();
            live.waitForFrame();
            const qint64 arrival = monotonicNs();
            arrive();
            const qint64 handled = monotonicNs();
            LiveWindow::wait(1000);
            recorder.stop();
            const std::string key = std::string(name) + "_" + std::to_string(kb) + "k";
            report((key + "_handled_ms").c_str(), double(handled - arrival) / 1e6);
            report((key + "_max_interval_ms").c_str(), maximum(recorder.intervals()));
        }
    }
    return 0;
}

// The driver: each scenario in a child process on the offscreen platform.

using Figures = std::map<std::string, double>;

struct Child {
    Figures figures;
    qint64 startedAt = 0;
    bool ok = false;
};

// The software backend runs on the offscreen platform; the default one on the X server of
// DISPLAY where there is one (Xvfb gives Mesa's OpenGL), else on the offscreen platform, where
// Qt falls back to software without a GL.
QString platformFor(const QString& backend) {
    return backend == QLatin1String("default") && qEnvironmentVariableIsSet("DISPLAY")
               ? QStringLiteral("xcb")
               : QStringLiteral("offscreen");
}

// The X server of DISPLAY where there is one, for either backend: there every frame goes to the
// display as soon as it is asked for, while the offscreen platform paces frames by a timer of
// its own, which hides the frames that a wheel scroll asks for beside its animation.
QString displayPlatform() {
    return qEnvironmentVariableIsSet("DISPLAY") ? QStringLiteral("xcb")
                                                : QStringLiteral("offscreen");
}

Child runChild(const QString& program, const QStringList& arguments, const QString& backend,
               const QString& platform = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       platform.isEmpty() ? platformFor(backend) : platform);
    if (backend == QLatin1String("software"))
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    else
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child child;
    child.startedAt = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(15 * 60 * 1000))
        process.kill();
    child.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            child.figures[line.left(equals).toStdString()] = line.mid(equals + 1).toDouble();
    }
    return child;
}

double median(std::vector<double> values) {
    return percentile(std::move(values), 50);
}

void print(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

// Start-up of both windows in turn, round by round, so that a drift of the machine's speed
// reaches both alike; the ratios are taken round by round, as a single slow start is what the
// user sees.
bool startupRounds(const QString& backend, int rounds) {
    const QString self = QCoreApplication::applicationFilePath();
    const QString baseline = QStringLiteral(BENCH_BASELINE_PATH);
    std::vector<double> ours, theirs, ratios, ourRss, theirRss;
    for (int round = 0; round < rounds; ++round) {
        const Child app = runChild(self, {QStringLiteral("startup")}, backend);
        const Child empty = runChild(baseline, {QStringLiteral("startup")}, backend);
        if (!app.ok || !empty.ok) {
            print("does not run here\n");
            return false;
        }
        ours.push_back((app.figures.at("first_frame_at_ns") - double(app.startedAt)) / 1e6);
        theirs.push_back((empty.figures.at("first_frame_at_ns") - double(empty.startedAt)) / 1e6);
        ratios.push_back(ours.back() / theirs.back());
        ourRss.push_back(app.figures.at("rss_mb"));
        theirRss.push_back(empty.figures.at("rss_mb"));
        if (round == 0) {
            static const char* const kApis[] = {"unknown",     "software", "OpenVG", "OpenGL",
                                                "Direct3D 11", "Vulkan",   "Metal",  "null"};
            const auto api = std::size_t(app.figures.at("graphics_api"));
            print("scene graph: %s\n", api < std::size(kApis) ? kApis[api] : "other");
        }
    }
    print("start-up to the sign-in form's first frame, %d rounds:", rounds);
    for (std::size_t i = 0; i < ratios.size(); ++i)
        print(" %.0f/%.0f", ours[i], theirs[i]);
    print(" ms\n");
    const auto over = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 1.2; });
    print("  median %.0f ms, empty window %.0f ms; ratio of each round: median x%.2f (target "
          "x1.1), p90 x%.2f (target x1.2), max x%.2f, %d of %d over x1.2\n",
          median(ours), median(theirs), median(ratios), percentile(ratios, 90), maximum(ratios),
          int(over), rounds);
    print("RSS there: %.1f MB, empty window %.1f MB: +%.1f MB (target +25 MB)\n", median(ourRss),
          median(theirRss), median(ourRss) - median(theirRss));
    return true;
}

bool runBackend(const QString& backend, const QStringList& scenarios, int idleSeconds, int runs) {
    const QString self = QCoreApplication::applicationFilePath();
    const QString baseline = QStringLiteral(BENCH_BASELINE_PATH);
    print("\n== %s backend, %s platform ==\n", qPrintable(backend),
          qPrintable(platformFor(backend)));
    const auto wanted = [&scenarios](const QString& name) {
        return scenarios.isEmpty() || scenarios.contains(name);
    };
    if (wanted(QStringLiteral("startup")) && !startupRounds(backend, runs))
        return false;
    // A scenario that is not wanted is not run, and its figures are not printed.
    const auto runScenario = [&](const QString& program, const QStringList& arguments,
                                 const QString& platform = {}) {
        return wanted(arguments.first()) ? runChild(program, arguments, backend, platform)
                                         : Child{};
    };

    const QString seconds = QString::number(idleSeconds);
    const Child idleApp = runScenario(self, {QStringLiteral("idle"), seconds});
    const Child idleUnfocused =
        runScenario(self, {QStringLiteral("idle"), seconds, QStringLiteral("unfocused")});
    const Child idleEmpty = runScenario(baseline, {QStringLiteral("idle"), seconds});
    if (idleApp.ok && idleUnfocused.ok && idleEmpty.ok) {
        const double a = idleApp.figures.at("idle_cpu_percent");
        const double b = idleEmpty.figures.at("idle_cpu_percent");
        print("idle over %d s, signed in, the input focused, after its cursor stopped blinking: "
              "%.4f %% CPU, %.0f frames; empty window with its field focused %.4f %%, %.0f "
              "frames: %+.4f points (target: 0 frames, under 0.01 %%); frames/s while the "
              "cursor blinked %.2f\n",
              idleSeconds, a, idleApp.figures.at("idle_frames"), b,
              idleEmpty.figures.at("idle_frames"), a - b,
              idleApp.figures.at("blinking_frames_per_s"));
        print("  the input not focused: %.4f %% CPU, %.0f frames\n",
              idleUnfocused.figures.at("idle_cpu_percent"),
              idleUnfocused.figures.at("idle_frames"));
    }

    const Child streaming = runScenario(self, {QStringLiteral("stream")});
    if (streaming.ok) {
        const Figures& f = streaming.figures;
        const auto at = [&f](const std::string& name) { return f.at(name); };
        print("streaming at 200 deltas/s, the last 2 KB in 10-character deltas, 5 passes:\n");
        for (const char* size : {"at2k", "at200k"}) {
            const std::string s = size;
            print("  reply %-6s frame p99 %6.2f ms, max %6.2f ms; interval p99 %6.2f ms, max "
                  "%6.2f ms; %5.2f renders/frame; %5.1f frames/s; main thread %5.1f ms CPU/s\n",
                  s == "at2k" ? "2 KB" : "200 KB", at(s + "_p99_frame_ms"), at(s + "_max_frame_ms"),
                  at(s + "_p99_interval_ms"), at(s + "_max_interval_ms"),
                  at(s + "_renders_per_frame"), at(s + "_frames_per_s"), at(s + "_cpu_ms_per_s"));
        }
        print("  frame p99 at 200 KB / at 2 KB: x%.2f (target x1.5); CPU/s x%.2f\n",
              at("at200k_p99_frame_ms") / at("at2k_p99_frame_ms"),
              at("at200k_cpu_ms_per_s") / at("at2k_cpu_ms_per_s"));
        print("  the whole 200 KB in 100-character deltas: frame p99 %.2f ms, max %.2f ms; "
              "interval max %.2f ms (target 50); %.2f renders/frame; main thread %.1f ms CPU "
              "in the second ending at %.0f KB, %.1f ms in the one ending at %.0f KB\n",
              at("whole_p99_frame_ms"), at("whole_max_frame_ms"), at("whole_max_interval_ms"),
              at("whole_renders_per_frame"), at("whole_first_second_cpu_ms"),
              at("whole_first_second_length_kb"), at("whole_last_second_cpu_ms"),
              at("whole_last_second_length_kb"));
    }

    const Child entries = runScenario(self, {QStringLiteral("history")});
    if (entries.ok) {
        const Figures& f = entries.figures;
        print("history of 10,000 entries in a %.1f MB frame built by another process: %.0f ms "
              "from the frame's arrival to the first painted frame (dispatch %.0f ms; target 200); "
              "RSS %.1f MB, signed-in empty window %.1f MB: +%.1f MB (target +100 MB); %.0f "
              "markdown views built, %.0f of them in tool panels\n",
              f.at("history_frame_mb"), f.at("history_first_frame_ms"), f.at("history_dispatch_ms"),
              f.at("history_rss_mb"), f.at("signed_in_empty_rss_mb"),
              f.at("history_rss_mb") - f.at("signed_in_empty_rss_mb"),
              f.at("history_markdown_views"), f.at("history_markdown_views_in_tool_panels"));
        print("  scroll from the newest for 5 s, the fastest flick's step (%.0f px/s at 60 "
              "frames/s): interval p99 %.2f ms (target 33), max %.2f ms\n",
              f.at("flick_max_velocity"), f.at("fastest_p99_interval_ms"),
              f.at("fastest_max_interval_ms"));
        print("  then on to the oldest, 400 px a frame: %s in %.1f s, %.0f frames; interval p99 "
              "%.2f ms (target 33), max %.2f ms; frame p99 %.2f ms; RSS after %.1f MB\n",
              f.at("flick_reached_oldest") > 0 ? "reached" : "NOT reached", f.at("flick_seconds"),
              f.at("flick_frames"), f.at("flick_p99_interval_ms"), f.at("flick_max_interval_ms"),
              f.at("flick_p99_frame_ms"), f.at("flick_rss_mb"));
    }

    const Child wheeled = runScenario(self, {QStringLiteral("wheel")}, displayPlatform());
    const Child plain = runScenario(baseline, {QStringLiteral("wheel")}, displayPlatform());
    if (wheeled.ok && plain.ok) {
        const Figures& a = wheeled.figures;
        const Figures& b = plain.figures;
        print("wheel, 60 notches at 20 a second from the newest entry up, until a second after "
              "the list stopped (%s platform): 10,000 entries %.0f frames, %.0f ms CPU, %.0f px; "
              "a plain list of 10,000 rows %.0f frames, %.0f ms CPU, %.0f px: frames x%.2f, CPU "
              "x%.2f (target x1.1)\n",
              qPrintable(displayPlatform()), a.at("wheel_frames"), a.at("wheel_cpu_ms"),
              a.at("wheel_distance_px"), b.at("wheel_frames"), b.at("wheel_cpu_ms"),
              b.at("wheel_distance_px"), a.at("wheel_frames") / b.at("wheel_frames"),
              a.at("wheel_cpu_ms") / b.at("wheel_cpu_ms"));
    }

    const Child big = runScenario(self, {QStringLiteral("huge")});
    if (big.ok) {
        const Figures& f = big.figures;
        print("one entry of 1 MB (target: no freeze over 1 s; smooth scrolling):\n");
        for (const char* name :
             {"reply_line", "reply_markdown", "result_line", "result_markdown"}) {
            const std::string n = name;
            print("  %-16s %7.0f ms to the first frame that shows it; RSS %.1f MB; scroll "
                  "300 px a frame: %s, %.0f frames, interval p99 %.2f ms, max %.2f ms\n",
                  name, f.at(n + "_first_frame_ms"), f.at(n + "_rss_mb"),
                  f.at(n + "_scroll_reached_top") > 0 ? "to the top" : "NOT to the top (20 s)",
                  f.at(n + "_scroll_frames"), f.at(n + "_scroll_p99_interval_ms"),
                  f.at(n + "_scroll_max_interval_ms"));
        }
    }
    const Child texts = runScenario(self, {QStringLiteral("outside")});
    if (texts.ok) {
        const Figures& f = texts.figures;
        print("texts from outside in plain labels, the longest frame interval from their arrival "
              "to a second after (target 100 ms), at 1 KB / 1 MB / 10 MB:\n");
        for (const char* name : {"unexpected", "error", "rate_limit", "save_failure"}) {
            const std::string n = name;
            print("  %-13s %6.1f / %6.1f / %6.1f ms\n", name, f.at(n + "_1k_max_interval_ms"),
                  f.at(n + "_1024k_max_interval_ms"), f.at(n + "_10240k_max_interval_ms"));
        }
    }
    return true;
}

int drive(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption idleSeconds(QStringLiteral("idle-seconds"),
                                         QStringLiteral("Idle measurement length (default 30)."),
                                         QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption runs(QStringLiteral("runs"),
                                  QStringLiteral("Start-ups of each window (default 15)."),
                                  QStringLiteral("N"), QStringLiteral("15"));
    const QCommandLineOption backend(QStringLiteral("backend"),
                                     QStringLiteral("software or default (default: both)."),
                                     QStringLiteral("NAME"));
    const QCommandLineOption only(
        QStringLiteral("only"),
        QStringLiteral("The scenarios to run, separated by commas: startup, idle, stream, history, "
                       "wheel, huge, outside (default: all)."),
        QStringLiteral("LIST"));
    parser.addOptions({idleSeconds, runs, backend, only});
    parser.addHelpOption();
    parser.process(app);
    const QStringList backends =
        parser.isSet(backend) ? QStringList{parser.value(backend)}
                              : QStringList{QStringLiteral("software"), QStringLiteral("default")};
    for (const QString& name : backends)
        runBackend(name, parser.value(only).split(u',', Qt::SkipEmptyParts),
                   parser.value(idleSeconds).toInt(), parser.value(runs).toInt());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode.isEmpty() || mode.startsWith(QLatin1Char('-')))
        return drive(argc, argv);
    if (mode == QLatin1String("history-frame") && argc == 5)
        return writeHistoryFrame(QByteArray(argv[2]).toLongLong(), QByteArray(argv[3]).toInt(),
                                 QString::fromLocal8Bit(argv[4]));

    // Settings, logs and data of this run stay in a folder of its own.
    const QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        qputenv(name, home.path().toLocal8Bit());
    nameProgram();
    Application app(argc, argv);
    if (mode == QLatin1String("startup"))
        return startup(app);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    if (mode == QLatin1String("idle"))
        return idle(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 30,
                    argc <= 3 || QByteArray(argv[3]) != "unfocused");
    if (mode == QLatin1String("stream"))
        return stream();
    if (mode == QLatin1String("history"))
        return history();
    if (mode == QLatin1String("wheel"))
        return wheel(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 60);
    if (mode == QLatin1String("huge"))
        return huge();
    if (mode == QLatin1String("outside"))
        return outside(argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 10 * 1024);
    std::fprintf(stderr, "bench_window: unknown scenario %s\n", qPrintable(mode));
    return 2;
}
