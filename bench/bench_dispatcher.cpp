// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// A streamed reply through the dispatcher: the cost of one delta must not grow with the reply.
// The reference rewrites the entry's text from the whole stream text on every delta, the way a
// copy per delta would.

#include "channel/websocket_message_handler_service.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "clock/manual_clock.h"
#include "resilience/app_state_service.h"

#include "iteration_time_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Characters in one delta. A reply of 200,000 characters is therefore 10,000 deltas, a count that
// main() repeats as a literal in its last summary, so the two must change together.
constexpr int kDeltaLength = 20;

// The members are built in the order written: the app state takes the clock, the session and the
// message store, and the handler takes the app state and its connection state. Reordering them
// would pass on objects that are not yet constructed.
struct Fixture {
    ManualClock clock;
    MessageService messages;
    ConversationService conversations;
    const Credentials session{.isLoggedIn = true};
    AppStateService appState{clock, session, messages};
    WebSocketMessageHandlerService handler{messages, conversations, appState.connectionState,
                                           appState};
};

// The division drops a remainder, so a length that is no multiple of the delta length gives a
// slightly shorter reply.
QStringList deltaFrames(int replyLength) {
    QStringList frames;
    // The words are 18 characters, padded with two x to 20. The umlauts take two bytes each in
    // UTF-8, so decoding handles more than plain ASCII. Nothing in the piece needs escaping in
    // JSON, which is why it can be pasted into the frame as it is.
    const QString piece = QStringLiteral("wörter und Sätze. ").leftJustified(kDeltaLength, 'x');
    for (int i = 0; i < replyLength / kDeltaLength; ++i) {
        frames << QStringLiteral(R"({"type":"message_delta","delta":"%1"})").arg(piece);
    }
    return frames;
}

void dispatcher(benchmark::State& state) {
    const QStringList frames = deltaFrames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh fixture for each iteration lets every reply start from an empty store. Building
        // it is timed too, here and in the reference alike; the frames are made before the loop
        // and are not.
        Fixture f;
        f.handler.handleMessage(R"({"type":"message_start","message_id":"m"})");
        for (const QString& frame : frames) {
            f.handler.handleMessage(frame);
        }
        f.handler.handleMessage(R"({"type":"message_end"})");
        benchmark::DoNotOptimize(f.messages.messages.front()->text().size());
    }
    state.counters["deltas"] = static_cast<double>(frames.size());
    // The rate is inverted, which gives seconds per delta: 10,000 deltas in 20 ms show as 2 us.
    state.counters["per_delta"] = benchmark::Counter(static_cast<double>(frames.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void copyPerDeltaReference(benchmark::State& state) {
    const QStringList frames = deltaFrames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Fixture f;
        f.handler.handleMessage(R"({"type":"message_start","message_id":"m"})");
        const auto entry = f.messages.messages.front();
        for (const QString& frame : frames) {
            // The deltas bypass the handler here, so the frame is parsed by hand to keep the cost
            // of decoding in the reference.
            const Json decoded = Json::parse(frame.toStdString());
            f.messages.streamingText += QString::fromStdString(decoded["delta"].get<std::string>());
            // The entry gets the whole text so far each time. Over 10,000 deltas the lengths
            // passed add up to about a billion characters, for 200,000 received.
            entry->setText(f.messages.streamingText);
        }
        benchmark::DoNotOptimize(entry->text().size());
    }
    state.counters["deltas"] = static_cast<double>(frames.size());
    state.counters["per_delta"] = benchmark::Counter(static_cast<double>(frames.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Each length is four times the one before, which is what the "linear: x4" in the summary rests
// on. main() looks results up by name and length, as in "dispatcher/50000", so a changed length
// must change there too.
BENCHMARK(dispatcher)->Arg(50'000)->Arg(200'000)->Arg(800'000)->Unit(benchmark::kMillisecond);
BENCHMARK(copyPerDeltaReference)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Arg(800'000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IterationTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* name, const char* from, const char* to) {
        const auto a = reporter.seconds.find(std::string(name) + "/" + from);
        const auto b = reporter.seconds.find(std::string(name) + "/" + to);
        // A benchmark left out by a filter on the command line has no entry, and its line is
        // skipped. Cost that grows with the square of the length would come out near x16.
        if (a != reporter.seconds.end() && b != reporter.seconds.end()) {
            std::printf("%-22s total %7s -> %7s chars: x%.2f (linear: x4)\n", name, from, to,
                        b->second / a->second);
        }
    };
    for (const char* name : {"dispatcher", "copyPerDeltaReference"}) {
        ratio(name, "50000", "200000");
        ratio(name, "200000", "800000");
    }
    const auto ours = reporter.seconds.find("dispatcher/200000");
    const auto reference = reporter.seconds.find("copyPerDeltaReference/200000");
    if (ours != reporter.seconds.end() && reference != reporter.seconds.end()) {
        std::printf("200,000 chars in 10,000 deltas: dispatcher %.2f ms, %.2f us per delta; "
                    "copy per delta %.2f ms (x%.1f)\n",
                    ours->second * 1e3, ours->second * 1e6 / 10'000, reference->second * 1e3,
                    reference->second / ours->second);
    }
    benchmark::Shutdown();
    return 0;
}
