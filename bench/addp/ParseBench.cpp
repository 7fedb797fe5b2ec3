// Parsing speed: one typical discovery answer, checked and unpacked.
#include "addp/src/device_record.h"
#include "addp/src/message.h"
#include "tools/addp-sim/AnswerWriter.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::uint32_t ipv4(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

const addp::Mac kMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// What a device server typically says about itself.
std::vector<std::uint8_t> typicalAnswer(bool withProduct) {
    addp::sim::AnswerWriter writer(addp::kDefaultMagic, 2);
    writer.bytes(1, kMac)
        .address(2, ipv4("192.0.2.20"))
        .address(3, ipv4("255.255.255.0"))
        .address(11, ipv4("192.0.2.1"))
        .u8(16, 0)
        .text(4, "Reparto spedizioni")
        .u8(6, 14)
        .text(8, "Version 82001234_F 01/02/2024")
        .u16(14, 1)
        .u8(7, 3);
    if (withProduct) {
        writer.text(13, "Ostrim Uno SP").u8(18, 1);
    }
    return writer.finish();
}

void parseLoop(benchmark::State& state, const std::vector<std::uint8_t>& answer) {
    addp::DeviceRecord record(addp::kDefaultMagic);
    for (auto _ : state) {
        record.reset();
        const bool accepted =
            addp::acceptAnswer(addp::kDefaultMagic, answer.data(), answer.size(),
                               addp::MessageType::DiscoveryAnswer, addp::kAllDevices, record);
        benchmark::DoNotOptimize(accepted);
        benchmark::DoNotOptimize(record.device.present_flags);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
}

void BM_ParseTypicalAnswer(benchmark::State& state) {
    parseLoop(state, typicalAnswer(true));
}
BENCHMARK(BM_ParseTypicalAnswer);

// The product name and port count come from the product table.
void BM_ParseAnswerCompletedFromTable(benchmark::State& state) {
    parseLoop(state, typicalAnswer(false));
}
BENCHMARK(BM_ParseAnswerCompletedFromTable);

// A fresh record per answer, as a query or a command makes one.
void BM_ParseIntoNewRecord(benchmark::State& state) {
    const std::vector<std::uint8_t> answer = typicalAnswer(true);
    for (auto _ : state) {
        auto record = std::make_unique<addp::DeviceRecord>(addp::kDefaultMagic);
        const bool accepted =
            addp::acceptAnswer(addp::kDefaultMagic, answer.data(), answer.size(),
                               addp::MessageType::DiscoveryAnswer, addp::kAllDevices, *record);
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseIntoNewRecord);

// A typical answer that also carries `values` distinct values of field 231
// (in fields of 127 values, the most one field holds).
std::vector<std::uint8_t> answerWithList(int values) {
    addp::sim::AnswerWriter writer(addp::kDefaultMagic, 2);
    const std::vector<std::uint8_t> typical = typicalAnswer(true);
    writer.raw(std::vector<std::uint8_t>(typical.begin() + 8, typical.end()));
    for (int first = 0; first < values; first += 127) {
        std::vector<std::uint8_t> list;
        for (int v = first; v < std::min(values, first + 127); ++v) {
            list.push_back(static_cast<std::uint8_t>(v >> 8));
            list.push_back(static_cast<std::uint8_t>(v));
        }
        writer.bytes(231, list);
    }
    return writer.finish();
}

// What a search does with each answer: check it into the one record it
// reuses, then keep a copy of the exported part.
void keepLoop(benchmark::State& state, const std::vector<std::uint8_t>& answer) {
    addp::DeviceRecord scratch(addp::kDefaultMagic);
    for (auto _ : state) {
        scratch.reset();
        if (addp::acceptAnswer(addp::kDefaultMagic, answer.data(), answer.size(),
                               addp::MessageType::DiscoveryAnswer, addp::kAllDevices, scratch)) {
            auto kept = std::make_unique<ADDPDeviceRecord>(scratch.device);
            benchmark::DoNotOptimize(kept.get());
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
}

void BM_KeepTypicalAnswer(benchmark::State& state) {
    keepLoop(state, typicalAnswer(true));
}
BENCHMARK(BM_KeepTypicalAnswer);

// The longest list a datagram can carry beside the typical fields: its work
// must stay a small multiple of a plain answer's.
void BM_KeepAnswerWith600ListValues(benchmark::State& state) {
    keepLoop(state, answerWithList(600));
}
BENCHMARK(BM_KeepAnswerWith600ListValues);

void BM_ParseAnswerWith600ListValuesIntoNewRecord(benchmark::State& state) {
    const std::vector<std::uint8_t> answer = answerWithList(600);
    for (auto _ : state) {
        auto record = std::make_unique<addp::DeviceRecord>(addp::kDefaultMagic);
        const bool accepted =
            addp::acceptAnswer(addp::kDefaultMagic, answer.data(), answer.size(),
                               addp::MessageType::DiscoveryAnswer, addp::kAllDevices, *record);
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAnswerWith600ListValuesIntoNewRecord);

void BM_RejectWrongMagic(benchmark::State& state) {
    std::vector<std::uint8_t> answer = typicalAnswer(true);
    answer[0] ^= 0xFF;
    parseLoop(state, answer);
}
BENCHMARK(BM_RejectWrongMagic);

} // namespace

BENCHMARK_MAIN();
