// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The memory that huge frames cost the client. A child process of this program serves them over a
// loopback channel; the parent receives them through WebSocketService and the dispatcher, as the
// client does, and reports its resident size (VmRSS) and its peak (VmHWM, reset before each frame)
// against the frame's own size:
//   - a "load_history" of ENTRIES entries (about 83 bytes each), then a second one replacing it,
//     then an empty history replacing that: into the stores and the screen's list model, into
//     the stores alone, and received but not handled (what the channel alone costs);
//   - the same with a tenth of the entries, a frame small enough for the heap to serve once a
//     block of its size was freed;
//   - the same with entries whose "type" is "text" for the assistant's and "user" for the user's;
//   - the same with entries as the development service writes them: those types, "toolInfo"
//     null and its time stamps, "2024-05-02 10:00:00.123456";
//   - a "conversations_updated" whose conversation's name has 20 MB.
//
//   bench_history_memory [ENTRIES]   (default 1,000,000: an 83 MB frame)
// Each scenario runs in a process of its own: bench_history_memory ENTRIES
// history|tenth|text|service|name shown|handled|received.

#include "channel/websocket_message_handler_service.h"
#include "channel/websocket_service.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "clock/manual_clock.h"
#include "resilience/app_state_service.h"
#include "screen/message_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

const QString kEmptyHistory =
    QStringLiteral(R"({"type":"load_history","conversation_id":1,"history":[]})");

// The history scenarios: the entries' shape and how many of ENTRIES a frame has.
struct HistoryShape {
    const char* name;
    const char* description;
    int divisor;
    // Members after "text" and "isUser", for the user's entries and the assistant's.
    const char* userTail;
    const char* assistantTail;
};

const std::array<HistoryShape, 4> kHistoryShapes = {{
    {"history", "", 1, R"(,"timestamp":"2024-05-02T10:00:00Z"})",
     R"(,"timestamp":"2024-05-02T10:00:00Z"})"},
    {"tenth", "(a tenth)", 10, R"(,"timestamp":"2024-05-02T10:00:00Z"})",
     R"(,"timestamp":"2024-05-02T10:00:00Z"})"},
    {"text", "with \"type\" \"text\" and \"user\"", 1,
     R"(,"type":"user","timestamp":"2024-05-02T10:00:00Z"})",
     R"(,"type":"text","timestamp":"2024-05-02T10:00:00Z"})"},
    {"service", "as the development service writes them", 1,
     R"(,"type":"user","toolInfo":null,"timestamp":"2024-05-02 10:00:00.123456"})",
     R"(,"type":"text","toolInfo":null,"timestamp":"2024-05-02 10:00:00.123456"})"},
}};

const HistoryShape* historyShape(const QString& name) {
    for (const HistoryShape& shape : kHistoryShapes) {
        if (name == QLatin1String(shape.name)) {
            return &shape;
        }
    }
    return nullptr;
}

std::string historyFrame(int entries, const HistoryShape& shape) {
    std::string frame = R"({"type":"load_history","conversation_id":1,"history":[)";
    frame.reserve(static_cast<size_t>(entries) * 120 + 64);
    for (int i = 0; i < entries; ++i) {
        if (i > 0) {
            frame += ',';
        }
        frame += R"({"text":"Entry )" + std::to_string(1000000 + i) + R"( of the talk.","isUser":)";
        frame += (i % 2 == 0) ? "true" : "false";
        frame += (i % 2 == 0) ? shape.userTail : shape.assistantTail;
    }
    frame += "]}";
    return frame;
}

std::string nameFrame() {
    return R"({"type":"conversations_updated","action":"created","conversation":{"id":2,"name":")" +
           std::string(20 * 1024 * 1024, 'n') + R"("}})";
}

// The serving child: answers "history", "name" and "empty" with those frames, the history in the
// scenario's shape.
int serve(int entries, const QString& scenario) {
    const HistoryShape* shape = historyShape(scenario);
    const QString history = QString::fromStdString(historyFrame(
        shape ? entries / shape->divisor : entries, shape ? *shape : kHistoryShapes[0]));
    const QString name = QString::fromStdString(nameFrame());
    QWebSocketServer server(QStringLiteral("frames"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 1;
    }
    std::printf("%d %lld %lld\n", server.serverPort(),
                static_cast<long long>(history.toUtf8().size()),
                static_cast<long long>(name.toUtf8().size()));
    std::fflush(stdout);
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        QWebSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [socket, &history, &name](const QString& ask) {
                             socket->sendTextMessage(ask == QLatin1String("history") ? history
                                                     : ask == QLatin1String("name")
                                                         ? name
                                                         : kEmptyHistory);
                         });
        QObject::connect(socket, &QWebSocket::disconnected, qApp, &QCoreApplication::quit);
    });
    return QCoreApplication::exec();
}

// "VmRSS" or "VmHWM" of this process, in MB.
double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QString text = QString::fromLatin1(status.readAll());
    const QRegularExpression line(QString::fromLatin1(field) + QStringLiteral(R"(:\s+(\d+) kB)"));
    const auto match = line.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

// Sets the peak to the present size, so that VmHWM reads the peak from here on.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 300'000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Turns of the event loop until 200 ms pass without a long one, for what is deferred to them:
// the list model's update, and the heap's trim after it.
void settle() {
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 200) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (turn.elapsed() > 40) {
            quiet.restart();
        }
    }
}

enum class Handling { Shown, Handled, Received };

// The client's side: the stores, the dispatcher, the list model when the history is shown, and a
// channel to the child.
class Client {
public:
    Client(const QUrl& base, Handling handling)
        : channel_(base) {
        const bool handleFrames = handling != Handling::Received;
        if (handling == Handling::Shown) {
            model_ = std::make_unique<MessageListModel>(messages_, clock_);
        }
        channel_.connect(QStringLiteral("user"), QStringLiteral("password"));
        channel_.listen({
            .onData =
                [this, handleFrames](const ChannelFrame& frame) {
                    if (frame.text && handleFrames) {
                        handler_.handleUtf8Message(*frame.text);
                    }
                    ++frames_;
                },
            .onError =
                [](const ChannelError& error) {
                    std::fprintf(stderr, "channel error: %s\n", qPrintable(error.message));
                },
            .onDone = [] {},
        });
    }

    // Asks for a frame and waits until it is handled.
    bool ask(const char* what) {
        const int wanted = frames_ + 1;
        return waitFor([&] { return channel_.sendText(QString::fromLatin1(what)).ok; }) &&
               waitFor([&] { return frames_ >= wanted; });
    }

    // The resident size before a frame is asked for, the peak while it is received and handled
    // and the list model takes it in, and the resident size after that.
    struct Step {
        double before = 0;
        double peak = 0;
        double after = 0;
    };
    Step measure(const char* what) {
        Step step;
        step.before = statusMegabytes("VmRSS");
        resetPeak();
        if (!ask(what)) {
            std::fprintf(stderr, "no answer to \"%s\"\n", what);
            std::exit(1);
        }
        settle();
        step.peak = statusMegabytes("VmHWM");
        step.after = statusMegabytes("VmRSS");
        return step;
    }

    qsizetype entries() const { return model_ ? model_->rowCount() : messages_.messages.size(); }
    qsizetype nameLength() const {
        return conversations_.conversations.isEmpty() ? 0
                                                      : conversations_.conversations[0].name.size();
    }

    void close() { channel_.disconnect(); }

private:
    ManualClock clock_;
    MessageService messages_;
    ConversationService conversations_;
    const Credentials session_{.isLoggedIn = true};
    AppStateService appState_{clock_, session_, messages_};
    WebSocketMessageHandlerService handler_{messages_, conversations_, appState_.connectionState,
                                            appState_};
    std::unique_ptr<MessageListModel> model_;
    WebSocketService channel_;
    int frames_ = 0;
};

void report(const char* what, const Client::Step& step, double frameMegabytes) {
    const double above = std::max(0.0, step.peak - step.before);
    std::printf("  %-30s %7.1f MB, peak +%6.1f MB (x%5.2f the frame), then %7.1f MB\n", what,
                step.before, above, above / frameMegabytes, step.after);
}

const char* describe(Handling handling) {
    switch (handling) {
    case Handling::Shown:
        return "into the stores and the list model";
    case Handling::Handled:
        return "into the stores";
    case Handling::Received:
        break;
    }
    return "only received (what the channel alone costs)";
}

// One scenario in this process: a history shape or "name", its frames handled or only received.
void run(const QUrl& base, const QString& scenario, int entries, Handling handling,
         double historyMegabytes, double nameMegabytes) {
    Client client(base, handling);
    if (!client.ask("empty")) {
        std::fprintf(stderr, "no first history\n");
        std::exit(1);
    }
    settle();
    const HistoryShape* shape = historyShape(scenario);
    if (shape && shape != kHistoryShapes.data() && handling == Handling::Shown) {
        std::printf("%s: a history of %d entries %s, %.1f MB\n", shape->name, entries,
                    shape->description, historyMegabytes);
    }
    std::printf("%s, %s:\n", qPrintable(scenario), describe(handling));
    if (scenario == QLatin1String("name")) {
        report("20 MB conversation name:", client.measure("name"), nameMegabytes);
        if (handling != Handling::Received) {
            std::printf("  the name held: %lld characters\n",
                        static_cast<long long>(client.nameLength()));
        }
    } else {
        const Client::Step first = client.measure("history");
        report("history frame:", first, historyMegabytes);
        const qsizetype entries = client.entries();
        report("a second one replacing it:", client.measure("history"), historyMegabytes);
        const Client::Step empty = client.measure("empty");
        report("an empty history after it:", empty, historyMegabytes);
        std::printf("  back to %+.1f %% of the level before the first frame; %lld entries held\n",
                    100.0 * (empty.after - first.before) / first.before,
                    static_cast<long long>(entries));
    }
    client.close();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--serve")) {
        return serve(args.value(2).toInt(), args.value(3));
    }
    const int entries = args.size() > 1 ? args.value(1).toInt() : 1'000'000;
    // Each scenario runs in a fresh process, so that none starts on another's freed memory.
    if (args.size() < 4) {
        for (const char* scenario : {"history", "tenth", "text", "service", "name"}) {
            for (const char* handled : {"shown", "handled", "received"}) {
                if (scenario == std::string("name") && handled == std::string("shown")) {
                    continue;
                }
                QProcess run;
                run.setProcessChannelMode(QProcess::ForwardedChannels);
                run.start(args.value(0), {QString::number(entries), QString::fromLatin1(scenario),
                                          QString::fromLatin1(handled)});
                run.waitForFinished(-1);
                if (run.exitCode() != 0) {
                    return 1;
                }
            }
        }
        return 0;
    }

    QProcess child;
    child.start(args.value(0),
                {QStringLiteral("--serve"), QString::number(entries), args.value(2)});
    if (!child.waitForReadyRead(120'000)) {
        std::fprintf(stderr, "the serving child did not start\n");
        return 1;
    }
    const QStringList served = QString::fromLatin1(child.readLine()).trimmed().split(' ');
    const QUrl base(QStringLiteral("http://127.0.0.1:") + served.value(0));
    const double historyMegabytes = served.value(1).toDouble() / (1024.0 * 1024.0);
    const double nameMegabytes = served.value(2).toDouble() / (1024.0 * 1024.0);
    if (args.value(2) == QLatin1String("history") && args.value(3) == QLatin1String("shown")) {
        std::printf("frames: a history of %d entries, %.1f MB; a name frame, %.1f MB\n", entries,
                    historyMegabytes, nameMegabytes);
    }
    const Handling handling = args.value(3) == QLatin1String("shown")     ? Handling::Shown
                              : args.value(3) == QLatin1String("handled") ? Handling::Handled
                                                                          : Handling::Received;
    const HistoryShape* shape = historyShape(args.value(2));
    run(base, args.value(2), shape ? entries / shape->divisor : entries, handling, historyMegabytes,
        nameMegabytes);
    child.waitForFinished(10'000);
    return 0;
}
