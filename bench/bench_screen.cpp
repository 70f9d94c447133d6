// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// What a tick of the status bar's dots and one streamed delta cost the screen, with 0, 1,000 and
// 10,000 entries in the list. The reference walks the whole list on every redraw, as a model
// that reconciles with the store at each redraw must.

#include "clock/manual_clock.h"
#include "screen/chat_screen_state.h"

#include "iteration_time_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A screen with a filled list and a reply still streaming, built before the timed loop starts. The
// benchmarks share one fixture across all their iterations.
struct Fixture {
    explicit Fixture(int entries) {
        screen.initState();
        auto& store = screen.context().messageService;
        for (int i = 0; i < entries; ++i) {
            store.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
                .isUser = i % 2 == 0,
                .type = i % 2 == 0 ? "user" : "assistant",
                .text = QStringLiteral("Entry %1 with a few words of text.").arg(i),
                .timestamp = "2024-05-02T08:30:00Z"}));
        }
        // No message_end follows, so the reply stays open and the deltas of the benchmark have an
        // entry to go to. It also means that the list is not empty in the case of 0 entries.
        screen.context().channel->messageHandler().handleMessage(
            R"({"type":"message_start","message_id":"m"})");
        // Work queued by the set-up runs here, or the first timed iteration would pay for it.
        QCoreApplication::processEvents();
        // A window shows the newest rows.
        MessageListModel& model = *screen.timeline()->model();
        // Reads at most 20 rows however long the list is, so the set-up itself does not touch
        // every row's text.
        for (int row = 0; row < std::min(model.rowCount(), 20); ++row)
            model.data(model.index(row), MessageListModel::TextRole);
    }

    // What the reference pays on every redraw: a walk over every entry.
    void walkWholeList() {
        // The mark comes before sync(), which is called directly so that the walk falls within the
        // timed iteration.
        screen.context().messageService.changes()->markList();
        screen.timeline()->model()->sync();
    }

    // Declared before the screen, which is constructed with it and must be destroyed first.
    ManualClock clock;
    ChatScreenState screen{AppConfig{"http://127.0.0.1:8765"}, clock};
};

void tick(benchmark::State& state, bool walk) {
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The clock is moved by hand by exactly one period, so an iteration holds one tick and no
        // real waiting.
        f.clock.advance(EllipsisAnimationService::kPeriod);
        QCoreApplication::processEvents();
        if (walk)
            f.walkWholeList();
    }
}

// The one open reply grows by 12 characters an iteration and is never reset, so after 10,000
// iterations it is 120,000 characters longer. The number of entries stays the same.
void delta(benchmark::State& state, bool walk) {
    Fixture f(static_cast<int>(state.range(0)));
    const QString frame = QStringLiteral(R"({"type":"message_delta","delta":"a few words "})");
    auto& handler = f.screen.context().channel->messageHandler();
    for (auto _ : state) {
        handler.handleMessage(frame);
        // Turning the event loop after each delta keeps the redraws apart; several deltas before
        // one turn could share a single redraw.
        QCoreApplication::processEvents();
        if (walk)
            f.walkWholeList();
    }
}

// The clock and the event loop alone: a timer of the same period whose tick does nothing.
void emptyTick(benchmark::State& state) {
    // Uses the same period and the same two calls as tick(), so that main() can subtract this
    // figure from the ellipsis figures.
    ManualClock clock;
    const auto timer = clock.periodic(EllipsisAnimationService::kPeriod, [] {});
    for (auto _ : state) {
        clock.advance(EllipsisAnimationService::kPeriod);
        QCoreApplication::processEvents();
    }
}

void ellipsisTick(benchmark::State& state) {
    tick(state, false);
}
void ellipsisTickWalkingTheList(benchmark::State& state) {
    tick(state, true);
}
void streamedDelta(benchmark::State& state) {
    delta(state, false);
}
void streamedDeltaWalkingTheList(benchmark::State& state) {
    delta(state, true);
}

BENCHMARK(emptyTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(ellipsisTick)->Arg(0)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
// main() finds the partner of a benchmark by adding "WalkingTheList" to its name, so the functions
// must keep that suffix.
BENCHMARK(ellipsisTickWalkingTheList)
    ->Arg(0)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(streamedDelta)->Arg(0)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(streamedDeltaWalkingTheList)
    ->Arg(0)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // processEvents() needs an application object, and no window is shown, so the core one is
    // enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IterationTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto micros = [&](const std::string& name) {
        const auto found = reporter.seconds.find(name);
        // A benchmark that did not run counts as 0 rather than stopping the summary. If emptyTick
        // was filtered out, nothing is subtracted below.
        return found == reporter.seconds.end() ? 0.0 : found->second * 1e6;
    };
    const double harness = micros("emptyTick");
    std::printf("the clock and the event loop alone: %.2f us a tick\n", harness);
    for (const char* entries : {"0", "1000", "10000"}) {
        // The difference of two measurements: 5 us less 1.5 us of harness prints 3.50. Noise can
        // push a small one below zero.
        std::printf("ellipsisTick   %6s entries: %8.2f us over them\n", entries,
                    micros(std::string("ellipsisTick/") + entries) - harness);
    }
    for (const char* what : {"ellipsisTick", "streamedDelta"}) {
        for (const char* entries : {"0", "1000", "10000"}) {
            const double ours = micros(std::string(what) + "/" + entries);
            const double walking = micros(std::string(what) + "WalkingTheList/" + entries);
            // Both figures still include the harness, which pulls the ratio toward 1. The check
            // avoids dividing by the 0 of a benchmark that did not run.
            std::printf("%-14s %6s entries: %8.2f us; walking the list %8.2f us (x%.1f)\n", what,
                        entries, ours, walking, ours > 0 ? walking / ours : 0.0);
        }
    }
    benchmark::Shutdown();
    return 0;
}
