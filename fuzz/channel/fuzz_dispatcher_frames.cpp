// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Arbitrary bytes as channel frames: each line of the input is one text frame, in order, all
// handled by one dispatcher so that frames meet the state that earlier ones left.

#include "dispatcher_harness.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceWarnings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DispatcherHarness harness;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view line = input.substr(start, end - start);
        harness.feed(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        start = end + 1;
    }
    return 0;
}
