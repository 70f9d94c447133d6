// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The development service out of process, spoken to over the channel as the client speaks to it:
// how soon a reply starts after the user's message (against a frame's round trip), what one reply
// costs the service as its conversation grows (against the conversation's first replies), and
// whether drops in the middle of replies lose or double anything or leave memory behind, on a bare
// channel and in the client's own screen state with its reconnection.
// TARVO_DEVSERVICE names another build of the service to measure, an older one for a before and
// after.

#include "clock/manual_clock.h"
#include "screen/chat_screen_state.h"
#include "screen/chat_timeline.h"
#include "screen/sign_in_state.h"
#include "screen/text_controller.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kTimeoutMs = 60000;

const QElapsedTimer& clock() {
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started;
}

qint64 nowNs() {
    return clock().nsecsElapsed();
}

double ms(qint64 ns) {
    return static_cast<double>(ns) / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double mean(const std::vector<double>& values, std::size_t from, std::size_t count) {
    const auto begin = values.begin() + static_cast<std::ptrdiff_t>(from);
    return std::accumulate(begin, begin + static_cast<std::ptrdiff_t>(count), 0.0) /
           static_cast<double>(count);
}

// Runs the event loop until `done` holds; false on time-out.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The resident memory of this process.
qint64 ownResidentKb() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.simplified().split(' ').value(1).toLongLong();
        }
    }
    return 0;
}

// tarvo-devservice on a free loopback port with a fresh data folder.
class Service {
public:
    explicit Service(int streamDelayMs) {
        const QString program = qEnvironmentVariableIsSet("TARVO_DEVSERVICE")
                                    ? qEnvironmentVariable("TARVO_DEVSERVICE")
                                    : QStringLiteral(TARVO_DEVSERVICE_PATH);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program,
                       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                        QStringLiteral("--data"), data_.path(), QStringLiteral("--stream-delay-ms"),
                        QString::number(streamDelayMs)});
        if (process_.waitForStarted(kTimeoutMs) &&
            waitUntil([this] { return process_.canReadLine(); }, 10000)) {
            baseUrl_ = QUrl(QString::fromUtf8(process_.readLine()).trimmed());
        }
    }
    ~Service() {
        process_.kill();
        process_.waitForFinished(kTimeoutMs);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    bool started() const { return baseUrl_.isValid() && baseUrl_.port() > 0; }

    const QUrl& baseUrl() const { return baseUrl_; }

    QUrl channelUrl() const {
        QUrl url = baseUrl_;
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/ws"));
        url.setQuery(QStringLiteral("username=demo&password=demo"));
        return url;
    }

    // The CPU time of all the service's threads, as the scheduler accounts it.
    qint64 cpuNs() const { return procField("schedstat", {}, 0); }
    qint64 residentKb() const { return procField("status", "VmRSS:", 1); }
    qsizetype openFiles() const {
        return QDir(procPath("fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    }

private:
    QString procPath(const char* name) const {
        return QStringLiteral("/proc/%1/%2").arg(process_.processId()).arg(QLatin1String(name));
    }

    // The `index`th word of the file's first line that starts with `prefix`.
    qint64 procField(const char* name, const QByteArray& prefix, int index) const {
        QFile file(procPath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith(prefix)) {
                const QList<QByteArray> words = line.simplified().split(' ');
                return index < words.size() ? words[index].toLongLong() : 0;
            }
        }
        return 0;
    }

    QTemporaryDir data_;
    QProcess process_;
    QUrl baseUrl_;
};

struct Frame {
    qint64 atNs = 0;
    Json json;

    std::string type() const { return json.value("type", std::string()); }
};

// One channel, keeping every frame with the time it arrived.
class Channel {
public:
    explicit Channel(const QUrl& url) {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QByteArray utf8 = text.toUtf8();
            frames.push_back({nowNs(), Json::parse(utf8.begin(), utf8.end(), nullptr, false)});
            if (onFrame) {
                onFrame(frames.back());
            }
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed = true; });
        socket_.open(url);
    }

    // The index of the first frame of `type` at or after `from` that `matches`; -1 when none
    // comes.
    qsizetype waitFor(const std::string& type, std::size_t from = 0,
                      const std::function<bool(const Json&)>& matches = nullptr) {
        qsizetype found = -1;
        waitUntil([&] {
            for (std::size_t i = from; i < frames.size(); ++i) {
                if (frames[i].type() == type && (!matches || matches(frames[i].json))) {
                    found = static_cast<qsizetype>(i);
                    return true;
                }
            }
            return closed;
        });
        return found;
    }

    // Waits for the history and the status that follow the opening; gives the conversation.
    std::optional<qint64> waitOpen() {
        const qsizetype history = waitFor("load_history");
        if (history < 0) {
            return std::nullopt;
        }
        const qsizetype status = waitFor("conversation_status", static_cast<std::size_t>(history));
        if (status < 0) {
            return std::nullopt;
        }
        busy = frames[static_cast<std::size_t>(status)].json.value("is_processing", false);
        return frames[static_cast<std::size_t>(history)].json.value("conversation_id", qint64(0));
    }

    // Waits for the "conversation_status" false at or after `from` that ends a reply.
    qsizetype waitIdle(std::size_t from) {
        return waitFor("conversation_status", from,
                       [](const Json& frame) { return !frame.value("is_processing", true); });
    }

    void send(const Json& frame) { socket_.sendTextMessage(QString::fromStdString(frame.dump())); }
    void abort() { socket_.abort(); }

    std::vector<Frame> frames;
    std::function<void(const Frame&)> onFrame;
    bool closed = false;
    // Whether a reply was under way when the channel opened.
    bool busy = false;

private:
    QWebSocket socket_;
};

Json chat(qint64 conversationId, const std::string& message) {
    return {{"message", message}, {"conversation_id", conversationId}};
}

// From the user's message to its echo, to the reply's first frame and to its end, with the stream
// delay at 0: the service should answer as fast as it answers any frame.
void firstFrame(benchmark::State& state) {
    Service service(0);
    Channel channel(service.channelUrl());
    const auto id = service.started() ? channel.waitOpen() : std::nullopt;
    if (!id) {
        state.SkipWithError("the service did not start");
        return;
    }
    std::vector<double> roundTrip;
    std::vector<double> echo;
    std::vector<double> start;
    std::vector<double> end;
    for (auto _ : state) {
        for (int round = 0; round < 40; ++round) {
            // With nothing running, a stop is answered at once with one status frame.
            std::size_t from = channel.frames.size();
            const qint64 stopped = nowNs();
            channel.send({{"type", "cancel_conversation_run"}, {"conversation_id", *id}});
            const qsizetype answered = channel.waitFor("conversation_status", from);
            if (answered < 0) {
                state.SkipWithError("a status did not come");
                return;
            }
            roundTrip.push_back(
                ms(channel.frames[static_cast<std::size_t>(answered)].atNs - stopped));

            from = channel.frames.size();
            const qint64 sent = nowNs();
            channel.send(chat(*id, "/long 3600"));
            const qsizetype echoed = channel.waitFor("user_message_received", from);
            const qsizetype started = channel.waitFor("message_start", from);
            const qsizetype ended = channel.waitFor("message_end", from);
            if (echoed < 0 || started < 0 || ended < 0 ||
                channel.waitIdle(static_cast<std::size_t>(ended)) < 0) {
                state.SkipWithError("a reply did not come");
                return;
            }
            const auto at = [&](qsizetype index) {
                return ms(channel.frames[static_cast<std::size_t>(index)].atNs - sent);
            };
            echo.push_back(at(echoed));
            start.push_back(at(started));
            end.push_back(at(ended));
        }
    }
    state.counters["round_trip_ms"] = median(roundTrip);
    state.counters["echo_ms"] = median(echo);
    state.counters["first_frame_ms"] = median(start);
    state.counters["reply_end_ms"] = median(end);
    state.counters["first_frame_x_round_trip"] = median(start) / median(roundTrip);
}

// One conversation of `replies` replies of 10,000 characters: the service's CPU time per reply
// over the last ten replies against the first ten.
void replyCost(benchmark::State& state) {
    const auto replies = static_cast<std::size_t>(state.range(0));
    Service service(0);
    Channel channel(service.channelUrl());
    const auto id = service.started() ? channel.waitOpen() : std::nullopt;
    if (!id) {
        state.SkipWithError("the service did not start");
        return;
    }
    std::vector<double> cpu(replies);
    std::vector<double> wall(replies);
    for (auto _ : state) {
        for (std::size_t i = 0; i < replies; ++i) {
            channel.frames.clear();
            const qint64 cpuBefore = service.cpuNs();
            const qint64 wallBefore = nowNs();
            channel.send(chat(*id, "/long 10000"));
            if (channel.waitFor("message_end") < 0 || channel.waitIdle(0) < 0) {
                state.SkipWithError("a reply did not come");
                return;
            }
            cpu[i] = ms(service.cpuNs() - cpuBefore);
            wall[i] = ms(nowNs() - wallBefore);
            if ((i + 1) % 100 == 0) {
                std::printf("replies %4zu-%4zu: service CPU %.2f ms per reply, %.2f ms from "
                            "message to idle\n",
                            i - 8, i + 1, mean(cpu, i - 9, 10), mean(wall, i - 9, 10));
            }
        }
    }
    const double first = mean(cpu, 0, 10);
    const double last = mean(cpu, replies - 10, 10);
    state.counters["cpu_first10_ms"] = first;
    state.counters["cpu_middle10_ms"] = mean(cpu, replies / 2 - 5, 10);
    state.counters["cpu_last10_ms"] = last;
    state.counters["cpu_last_x_first"] = last / first;
    state.counters["wall_first10_ms"] = mean(wall, 0, 10);
    state.counters["wall_last10_ms"] = mean(wall, replies - 10, 10);
}

// The conversation as a client that follows the channel sees it: the history of the last
// "load_history", then what the frames added.
struct View {
    struct Entry {
        bool isUser = false;
        std::string text;
        bool operator==(const Entry&) const = default;
    };

    void apply(const Json& frame) {
        const std::string type = frame.value("type", std::string());
        if (type == "load_history") {
            entries.clear();
            stream.reset();
            for (const Json& entry : frame["history"]) {
                entries.push_back({entry.value("isUser", false), entry.value("text", "")});
            }
        } else if (type == "user_message_received") {
            entries.push_back({true, frame.value("message", "")});
        } else if (type == "message_start") {
            stream = "";
        } else if (type == "message_delta" && stream) {
            *stream += frame.value("delta", "");
        } else if (type == "message_end" && stream) {
            if (!stream->empty()) {
                entries.push_back({false, *stream});
            }
            stream.reset();
        }
    }

    std::vector<Entry> entries;
    std::optional<std::string> stream;
};

struct SoakCounts {
    int lost = 0;
    int doubled = 0;
};

// Compares what the client saw with what the service stored: entries or text that the client
// lacks are lost, entries or text that it has twice are doubled.
void compare(const std::vector<View::Entry>& seen, const std::vector<View::Entry>& stored,
             SoakCounts& counts) {
    const std::size_t common = std::min(seen.size(), stored.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (seen[i] == stored[i]) {
            continue;
        }
        if (seen[i].text.size() < stored[i].text.size()) {
            ++counts.lost;
        } else {
            ++counts.doubled;
        }
    }
    counts.lost += static_cast<int>(stored.size() - common);
    counts.doubled += static_cast<int>(seen.size() - common);
}

// Cycles of a message, a drop in the middle of its reply and a new channel: even cycles lose the
// channel on the client's side after a few deltas, odd ones on the service's ("/drop"). After
// each reply the client's view is checked against the stored history, which must hold every
// message and its reply once. The service's memory and open files are compared after a warm-up
// and at the end.
void soak(benchmark::State& state) {
    const auto cycles = static_cast<int>(state.range(0));
    constexpr int kWarmUp = 20;
    Service service(1);
    if (!service.started()) {
        state.SkipWithError("the service did not start");
        return;
    }
    SoakCounts counts;
    View view;
    std::size_t storedBefore = 0;
    qint64 rssBefore = 0;
    qsizetype filesBefore = 0;
    std::unique_ptr<Channel> channel;
    std::optional<qint64> id;
    const auto open = [&] {
        channel = std::make_unique<Channel>(service.channelUrl());
        channel->onFrame = [&view](const Frame& frame) { view.apply(frame.json); };
        id = channel->waitOpen();
        return id.has_value();
    };
    for (auto _ : state) {
        if (!open()) {
            state.SkipWithError("the channel did not open");
            return;
        }
        storedBefore = view.entries.size();
        for (int cycle = 0; cycle < kWarmUp + cycles; ++cycle) {
            if (cycle == kWarmUp) {
                rssBefore = service.residentKb();
                filesBefore = service.openFiles();
            }
            const bool clientDrops = cycle % 2 == 0;
            const std::string message =
                clientDrops ? "soak " + std::to_string(cycle) : std::string("/drop");
            std::size_t from = channel->frames.size();
            channel->send(chat(*id, message));
            if (clientDrops) {
                // After one to five deltas.
                const int deltas = 1 + cycle % 5;
                waitUntil([&] {
                    return channel->closed ||
                           std::count_if(channel->frames.begin() +
                                             static_cast<std::ptrdiff_t>(from),
                                         channel->frames.end(), [](const Frame& frame) {
                                             return frame.type() == "message_delta";
                                         }) >= deltas;
                });
                channel->abort();
            } else if (!waitUntil([&] { return channel->closed; })) {
                state.SkipWithError("the service did not drop the channel");
                return;
            }
            if (!open()) {
                state.SkipWithError("the channel did not open again");
                return;
            }
            from = channel->frames.size();
            if (channel->busy && channel->waitIdle(0) < 0) {
                state.SkipWithError("the reply did not end");
                return;
            }
            const std::vector<View::Entry> seen = view.entries;
            from = channel->frames.size();
            channel->send({{"type", "reload_conversation"}, {"conversation_id", *id}});
            if (channel->waitFor("load_history", from) < 0) {
                state.SkipWithError("the history did not come");
                return;
            }
            compare(seen, view.entries, counts);
            // The stored history itself: each cycle adds the message and one reply.
            const std::vector<View::Entry>& stored = view.entries;
            const std::size_t added = stored.size() - std::min(stored.size(), storedBefore);
            counts.lost += added < 2 ? static_cast<int>(2 - added) : 0;
            counts.doubled += added > 2 ? static_cast<int>(added - 2) : 0;
            if (added >= 2) {
                const View::Entry& reply = stored.back();
                counts.lost += stored[stored.size() - 2] == View::Entry{true, message} ? 0 : 1;
                counts.lost += !reply.isUser && !reply.text.empty() ? 0 : 1;
            }
            storedBefore = stored.size();
        }
    }
    const qint64 rssAfter = service.residentKb();
    state.counters["cycles"] = cycles;
    state.counters["lost"] = counts.lost;
    state.counters["doubled"] = counts.doubled;
    state.counters["rss_before_MB"] = static_cast<double>(rssBefore) / 1024;
    state.counters["rss_growth_MB"] = static_cast<double>(rssAfter - rssBefore) / 1024;
    state.counters["open_files_growth"] = static_cast<double>(service.openFiles() - filesBefore);
}

// A loopback relay in front of the service, so that the client's connection can be cut as a
// network cuts it: both ends are reset at once.
class Relay {
public:
    explicit Relay(quint16 targetPort)
        : targetPort_(targetPort) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                join(client);
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    ~Relay() { cut(); }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
    }

    void cut() {
        for (const auto& [client, upstream] : std::exchange(pairs_, {})) {
            client->abort();
            upstream->abort();
            client->deleteLater();
            upstream->deleteLater();
        }
    }

private:
    void join(QTcpSocket* client) {
        auto* upstream = new QTcpSocket;
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        pairs_.emplace_back(client, upstream);
        const auto forward = [](QTcpSocket* from, QTcpSocket* to) {
            QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] {
                if (to->state() == QAbstractSocket::ConnectedState) {
                    to->write(from->readAll());
                }
            });
            QObject::connect(from, &QTcpSocket::disconnected, to,
                             [to] { to->disconnectFromHost(); });
        };
        forward(client, upstream);
        forward(upstream, client);
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
            upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            upstream->write(client->readAll());
        });
        upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    }

    quint16 targetPort_;
    QTcpServer server_;
    std::vector<std::pair<QTcpSocket*, QTcpSocket*>> pairs_;
};

// The dialogue entries of the client's list, oldest first.
std::vector<View::Entry> dialogue(const MessageService& store) {
    std::vector<View::Entry> result;
    for (auto it = store.messages.crbegin(); it != store.messages.crend(); ++it) {
        const ChatMessage& entry = **it;
        if (entry.type() == QLatin1String("user") || entry.type() == QLatin1String("assistant")) {
            result.push_back({entry.isUser(), entry.text().toStdString()});
        }
    }
    return result;
}

// How far the newest exchange in `entries` is from the message `sent` and one reply: a message or
// reply missing or empty is lost, one shown twice is doubled.
void countExchange(const std::vector<View::Entry>& entries, const std::string& sent,
                   SoakCounts& counts) {
    int messages = 0;
    int replies = 0;
    bool after = false;
    for (const View::Entry& entry : entries) {
        if (entry.isUser) {
            after = entry.text == sent;
            messages += after ? 1 : 0;
        } else if (after) {
            replies += entry.text.empty() ? 0 : 1;
        }
    }
    counts.lost += (messages == 0 ? 1 : 0) + (replies == 0 ? 1 : 0);
    counts.doubled += std::max(0, messages - 1) + std::max(0, replies - 1);
}

// The client's screen state against the service through a relay: cycles of a message, a drop in
// the middle of its reply and the client's own reconnection, its backoff run on a manual clock.
// Even cycles cut the relay after the reply's first delta, odd ones have the service drop the
// channel ("/drop"). After each reply the client's list must hold every message sent so far and
// its reply once, and at the end it must equal the history the service stored. The memory of
// both processes is compared after a warm-up and at the end.
void clientSoak(benchmark::State& state) {
    const auto cycles = static_cast<int>(state.range(0));
    constexpr int kWarmUp = 20;
    Service service(1);
    if (!service.started()) {
        state.SkipWithError("the service did not start");
        return;
    }
    Relay relay(static_cast<quint16>(service.baseUrl().port()));
    ManualClock clock;
    ChatScreenState screen{AppConfig{relay.url().toString()}, clock};
    screen.initState();
    ScreenContext& context = screen.context();
    ChatTimeline& timeline = *screen.timeline();
    // Connected, the history shown and no reply under way, and `done`; the manual clock runs the
    // backoff.
    const auto ready = [&](const std::function<bool()>& done, int timeoutMs) {
        return waitUntil(
            [&] {
                // The rest of the clock stays still, REST deadlines among it.
                const auto& connection = context.appState->connectionState;
                if (connection.nextReconnectTime && *connection.nextReconnectTime > clock.now()) {
                    clock.advance(std::chrono::milliseconds(
                        clock.now().msecsTo(*connection.nextReconnectTime)));
                }
                return context.channel->isConnected() && timeline.canSend() &&
                       !timeline.isProcessing() && !context.conversationService.isLoadingHistory &&
                       done();
            },
            timeoutMs);
    };
    screen.signIn()->usernameController()->setText(QStringLiteral("demo"));
    screen.signIn()->passwordController()->setText(QStringLiteral("demo"));
    screen.signIn()->login();
    if (!ready([] { return true; }, kTimeoutMs)) {
        state.SkipWithError("the client did not sign in");
        return;
    }
    SoakCounts counts;
    int cutInReply = 0;
    qint64 clientBefore = 0;
    qint64 serviceBefore = 0;
    std::vector<std::string> sent;
    for (auto _ : state) {
        for (int cycle = 0; cycle < kWarmUp + cycles; ++cycle) {
            if (cycle == kWarmUp) {
                clientBefore = ownResidentKb();
                serviceBefore = service.residentKb();
            }
            const bool clientDrops = cycle % 2 == 0;
            const std::string message = (clientDrops ? "soak " : "/drop ") + std::to_string(cycle);
            sent.push_back(message);
            timeline.messageController()->setText(QString::fromStdString(message));
            timeline.sendMessage();
            // Whatever has not come within ten seconds of the drop counts as lost.
            const auto exchange = [&] {
                SoakCounts now;
                countExchange(dialogue(context.messageService), message, now);
                return now;
            };
            if (clientDrops) {
                // Right after the send the reply has not begun; the cut waits for its first delta.
                waitUntil([&] {
                    return !context.messageService.streamingText.isEmpty() || exchange().lost == 0;
                });
                cutInReply += context.messageService.streamingText.isEmpty() ? 0 : 1;
                relay.cut();
            } else {
                cutInReply += 1;
            }
            if (!waitUntil([&] { return !context.channel->isConnected(); })) {
                state.SkipWithError("the client did not notice the drop");
                return;
            }
            ready([&] { return exchange().lost == 0; }, 10000);
            const SoakCounts now = exchange();
            counts.lost += now.lost;
            counts.doubled += now.doubled;
        }
    }
    const qint64 clientAfter = ownResidentKb();
    const qint64 serviceAfter = service.residentKb();

    // The whole list against the stored history, and every message sent exactly once in it.
    Channel check(service.channelUrl());
    const auto id = check.waitOpen();
    const std::vector<View::Entry> shown = dialogue(context.messageService);
    if (id && *id == context.conversationService.currentConversationId.value_or(-1)) {
        View stored;
        stored.apply(check.frames[static_cast<std::size_t>(check.waitFor("load_history"))].json);
        SoakCounts whole;
        compare(shown, stored.entries, whole);
        counts.lost += whole.lost;
        counts.doubled += whole.doubled;
    } else {
        state.SkipWithError("the stored history did not come");
        return;
    }
    for (const std::string& message : sent) {
        const auto times = std::count(shown.begin(), shown.end(), View::Entry{true, message});
        counts.lost += times == 0 ? 1 : 0;
        counts.doubled += times > 1 ? static_cast<int>(times - 1) : 0;
    }
    state.counters["cycles"] = cycles;
    state.counters["cut_in_reply"] = cutInReply;
    state.counters["lost"] = counts.lost;
    state.counters["doubled"] = counts.doubled;
    state.counters["client_rss_before_MB"] = static_cast<double>(clientBefore) / 1024;
    state.counters["client_rss_growth_MB"] = static_cast<double>(clientAfter - clientBefore) / 1024;
    state.counters["service_rss_growth_MB"] =
        static_cast<double>(serviceAfter - serviceBefore) / 1024;
}

BENCHMARK(firstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(replyCost)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(soak)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(clientSoak)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
