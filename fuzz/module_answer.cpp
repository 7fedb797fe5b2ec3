// The module's answer to each of the three exchanges, taken one byte at a time
// as the client takes them from the link's queue, checked against the
// answer-handling rules written out plainly below.
//
// Input: one byte choosing the exchange (its low two bits: read inputs, read
// outputs, set outputs), then the bytes the module sends.
#include <array>
#include <cstdint>

#include "fuzz/FuzzTarget.h"
#include "manager/link/ModuleFrames.h"

namespace {

using kavrel::frames::Verdict;
namespace frames = kavrel::frames;

// The answer buffer: 20 bytes, zeroed at the start; bytes beyond it are not kept.
struct Buffer {
    std::array<std::uint8_t, 20> bytes{};
    std::size_t index = 0;
    void store(std::uint8_t b) {
        if (index < bytes.size()) {
            bytes[index] = b;
        }
        ++index;
    }
    bool checksumHolds() const {
        return bytes[1] + bytes[2] + bytes[3] == bytes[4] + 256 * bytes[5];
    }
};

// Read exchanges: keep every byte; at each CR, a NAK or another code than the
// expected one fails, the expected code with a good checksum succeeds.
struct ReadRules {
    std::uint8_t expected;
    Buffer buffer;
    Verdict take(std::uint8_t b) {
        buffer.store(b);
        if (b != frames::CR) {
            return Verdict::More;
        }
        if (buffer.bytes[2] == frames::NAK || buffer.bytes[2] != expected) {
            return Verdict::Failure;
        }
        return buffer.checksumHolds() ? Verdict::Success : Verdict::More;
    }
};

// Set exchange: an STX always starts collecting; echoed requests ("I", "?")
// are dropped up to the next STX; ACK with a good checksum confirms.
struct SetRules {
    Buffer buffer;
    bool collecting = true;
    Verdict take(std::uint8_t b) {
        if (b == frames::STX) {
            collecting = true;
        }
        if (!collecting) {
            return Verdict::More;
        }
        buffer.store(b);
        if (b != frames::CR) {
            return Verdict::More;
        }
        const std::uint8_t code = buffer.bytes[2];
        if (code == 'I' || code == '?') {
            buffer.index = 0;
            collecting = false;
            return Verdict::More;
        }
        if (code == frames::ACK) {
            return buffer.checksumHolds() ? Verdict::Success : Verdict::More;
        }
        return Verdict::Failure;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const unsigned exchange = (data[0] & 0x03) % 3;

    frames::ReadAnswer read(exchange == 0 ? frames::kInputsAnswer : frames::kOutputsAnswer);
    ReadRules readRules{exchange == 0 ? frames::kInputsAnswer : frames::kOutputsAnswer, {}};
    frames::SetAnswer set;
    SetRules setRules;

    // The client takes one byte per poll and gives up after its polls run out,
    // but the byte handling itself must hold for any stream; feed it all.
    Verdict verdict = Verdict::More;
    for (std::size_t i = 1; i < size && verdict == Verdict::More; ++i) {
        const std::uint8_t b = data[i];
        if (exchange == 2) {
            verdict = set.take(b);
            FUZZ_EXPECT(verdict == setRules.take(b));
            FUZZ_EXPECT(set.confirmed() == (verdict == Verdict::Success));
        } else {
            verdict = read.take(b);
            FUZZ_EXPECT(verdict == readRules.take(b));
        }
        // Every verdict comes at a CR.
        FUZZ_EXPECT(verdict == Verdict::More || b == frames::CR);
    }

    if (verdict == Verdict::Success) {
        const std::uint8_t bits = exchange == 2 ? set.data() : read.data();
        FUZZ_EXPECT(bits == (exchange == 2 ? setRules.buffer.bytes[3] : readRules.buffer.bytes[3]));
        // Lamps take the channels' low bits only.
        const auto values = kavrel::channelValues(bits);
        FUZZ_EXPECT(kavrel::channelBits(values) == (bits & kavrel::kChannelBits));
    }
    return 0;
}
