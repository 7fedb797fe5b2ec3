/*
 * Checks the frame layer of the module protocol byte by byte. buildRequest must produce exact
 * request bytes, and channelBits, channelValues, channelText and parseChannelText must convert
 * between five channel values and a bit mask or a five-character text. ReadAnswer and SetAnswer
 * must turn a stream of answer bytes into a verdict. The answer tests push bytes one at a time
 * through feed, which stops at the first verdict other than More, so each table row pins both the
 * verdict and the exact byte at which it came.
 */
#include <gtest/gtest.h>

#include "manager/link/ModuleFrames.h"

using namespace kavrel::frames;
using Bytes = std::vector<std::uint8_t>;

TEST(ModuleFrames, RequestsByteForByte) {
    // In a request the checksum pair after the code is the length byte plus the code, low byte
    // first: here 1 + 0x3F = 0x40 and 0x00.
    EXPECT_EQ(buildRequest(kReadInputs), (Bytes{0x02, 0x01, 0x3F, 0x40, 0x00, 0x0D}));
    EXPECT_EQ(buildRequest(kReadOutputs), (Bytes{0x02, 0x01, 0x3A, 0x3B, 0x00, 0x0D}));
    // Outputs 1 and 3 on.
    EXPECT_EQ(buildRequest(kSetOutputs, 0x05), (Bytes{0x02, 0x02, 0x49, 0x05, 0x50, 0x00, 0x0D}));
    // Mask 0x00 still gets a checksum: 2 + 0x49 + 0 = 0x4B.
    EXPECT_EQ(buildRequest(kSetOutputs, 0x00), (Bytes{0x02, 0x02, 0x49, 0x00, 0x4B, 0x00, 0x0D}));
    // Mask 0x1F sets all five channels: 2 + 0x49 + 0x1F = 0x6A.
    EXPECT_EQ(buildRequest(kSetOutputs, 0x1F), (Bytes{0x02, 0x02, 0x49, 0x1F, 0x6A, 0x00, 0x0D}));
}

TEST(ModuleFrames, MaskTakesOnlyValuesOfExactlyOne) {
    using kavrel::channelBits;
    using kavrel::channelValues;
    using kavrel::ChannelValues;
    EXPECT_EQ(channelBits({1, 0, 1, 0, 0}), 0x05);
    EXPECT_EQ(channelBits({0, 0, 0, 0, 1}), 0x10);
    // Only a value equal to 1 sets its bit, so 2 and -1 count as off and channel 3 alone gives
    // 0x04.
    EXPECT_EQ(channelBits({2, -1, 1, 0, 0}), 0x04);
    // Bit i maps to channel i + 1: 0x12 has bits 1 and 4 set, so channels 2 and 5 are on.
    EXPECT_EQ(channelValues(0x12), (ChannelValues{0, 1, 0, 0, 1}));
    EXPECT_EQ(channelValues(0xE0), (ChannelValues{0, 0, 0, 0, 0}))
        << "bits past the channels ignored";
}

// The channels as the tools print and take them: channel 1 first.
TEST(ModuleFrames, ChannelText) {
    using kavrel::ChannelValues;
    EXPECT_EQ(kavrel::channelText({0, 1, 0, 0, 1}), "01001");
    EXPECT_EQ(kavrel::channelText({2, 1, -1, 0, 1}), "01001") << "on only when exactly 1";
    EXPECT_EQ(kavrel::parseChannelText("10010"), (ChannelValues{1, 0, 0, 1, 0}));
    // Each rejected text is either not five characters long or holds a character other than '0' or
    // '1'.
    for (const char* bad : {"", "1001", "100100", "1002x", "10 10", "1001\n"}) {
        EXPECT_FALSE(kavrel::parseChannelText(bad)) << '"' << bad << '"';
    }
}

namespace {

struct Outcome {
    Verdict verdict;
    std::size_t bytesTaken; // bytes consumed when the verdict came
};

// Offers bytes one by one and returns at the first verdict other than More, counting the deciding
// byte; if every byte left the answer wanting more, the count is the whole input.
template <typename Answer> Outcome feed(Answer& answer, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const Verdict v = answer.take(bytes[i]);
        if (v != Verdict::More) {
            return {v, i + 1};
        }
    }
    return {Verdict::More, bytes.size()};
}

// Builds an answer frame: 0x02, 0x02, code, data, the sum 2 + code + data as low then high byte,
// and 0x0D; a nonzero skew spoils the sum. For example frame('I', 0x12) sums to 2 + 0x49 + 0x12 =
// 0x5D, giving checksum bytes 0x5D, 0x00.
Bytes frame(std::uint8_t code, std::uint8_t data, int skew = 0) {
    const unsigned sum = 2u + code + data + static_cast<unsigned>(skew);
    return {0x02,
            0x02,
            code,
            data,
            static_cast<std::uint8_t>(sum & 0xFF),
            static_cast<std::uint8_t>(sum >> 8),
            0x0D};
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ReadAnswer, Table) {
    const Bytes nak{0x02, 0x01, 0x15, 0x16, 0x00, 0x0D};
    const struct {
        const char* what;
        Bytes bytes;
        Verdict verdict;
        std::size_t taken;
        std::uint8_t data;
    } cases[] = {
        {"inputs 2 and 5", frame('I', 0x12), Verdict::Success, 7, 0x12},
        // DATA 0x0D: the first CR checks a half frame, which fails; the real end succeeds.
        {"data byte is CR", frame('I', 0x0D), Verdict::Success, 7, 0x0D},
        // 2 + 'I' + 0xC2 = 0x10D: a CR at the low checksum byte, high byte 1 not yet in.
        {"checksum low byte is CR, high byte pending", frame('I', 0xC2), Verdict::Success, 7, 0xC2},
        {"NAK", nak, Verdict::Failure, 6, 0},
        {"other code", frame('O', 0x01), Verdict::Failure, 7, 0},
        {"echo of the own request", {0x02, 0x01, 0x3F, 0x40, 0x00, 0x0D}, Verdict::Failure, 6, 0},
        {"bad checksum never succeeds", frame('I', 0x01, 1), Verdict::More, 7, 0},
        {"bad checksum then another CR rechecks the same bytes",
         concat(frame('I', 0x01, 1), {0x0D}), Verdict::More, 8, 0},
        {"short frame", {0x02, 0x02, 'I', 0x01}, Verdict::More, 4, 0},
        {"no STX sync: leading garbage shifts the frame", concat({0x55}, frame('I', 0x01)),
         Verdict::Failure, 8, 0},
    };
    for (const auto& c : cases) {
        ReadAnswer answer(kInputsAnswer);
        const Outcome o = feed(answer, c.bytes);
        EXPECT_EQ(o.verdict, c.verdict) << c.what;
        EXPECT_EQ(o.bytesTaken, c.taken) << c.what;
        if (c.verdict == Verdict::Success) {
            EXPECT_EQ(answer.data(), c.data) << c.what;
        }
    }
}

TEST(SetAnswer, ChecksumLowByteCrThatHoldsEndsTheExchangeEarly) {
    // ACK for outputs 1 and 3: 2 + 6 + 5 = 0x0D with high byte 0, so the check
    // at the CR-valued checksum byte already holds; the last two bytes are not needed.
    SetAnswer set;
    const Outcome o = feed(set, frame(ACK, 0x05));
    EXPECT_EQ(o.verdict, Verdict::Success);
    EXPECT_EQ(o.bytesTaken, 5u);
    EXPECT_EQ(set.data(), 0x05);
}

// A long run without a valid frame must end in failure rather than grow or overrun the answer's
// storage.
TEST(ReadAnswer, NeverWritesPastItsBuffer) {
    ReadAnswer answer(kInputsAnswer);
    Bytes flood(5000, 0x41);
    flood.push_back(0x0D);
    EXPECT_EQ(feed(answer, flood).verdict, Verdict::Failure);
}

// These echoes are the bytes of requests as sent (the set request for masks 0x05 and 0x0D, and the
// read-inputs request); SetAnswer must pass over them and confirm only the ACK frame that follows.
TEST(SetAnswer, Table) {
    const Bytes echo5 = {0x02, 0x02, 0x49, 0x05, 0x50, 0x00, 0x0D};
    const Bytes echoCR = {0x02, 0x02, 0x49, 0x0D, 0x58, 0x00, 0x0D};
    const Bytes readEcho = {0x02, 0x01, 0x3F, 0x40, 0x00, 0x0D};
    const Bytes nak{0x02, 0x01, 0x15, 0x16, 0x00, 0x0D};
    const struct {
        const char* what;
        Bytes bytes;
        Verdict verdict;
        bool confirmed;
        std::uint8_t data;
    } cases[] = {
        {"ACK", frame(ACK, 0x03), Verdict::Success, true, 0x03},
        {"ACK reporting other outputs", frame(ACK, 0x01), Verdict::Success, true, 0x01},
        {"echo skipped", concat(echo5, frame(ACK, 0x05)), Verdict::Success, true, 0x05},
        // The echo's CR-valued mask ends the echo early; its tail is dropped until the STX.
        {"echo with mask 0x0D skipped", concat(echoCR, frame(ACK, 0x0D)), Verdict::Success, true,
         0x0D},
        {"read echo skipped", concat(readEcho, frame(ACK, 0x02)), Verdict::Success, true, 0x02},
        {"NAK", nak, Verdict::Failure, false, 0},
        {"other code", frame('O', 0x01), Verdict::Failure, false, 0},
        {"bad checksum", frame(ACK, 0x03, 1), Verdict::More, false, 0},
        {"garbage after an echo is dropped",
         concat(concat(echo5, {0x41, 0x0D, 0x42}), frame(ACK, 0x01)), Verdict::Success, true, 0x01},
    };
    for (const auto& c : cases) {
        SetAnswer answer;
        const Outcome o = feed(answer, c.bytes);
        EXPECT_EQ(o.verdict, c.verdict) << c.what;
        // confirmed() must match success in every row: a NAK, another code or a pending bad
        // checksum all leave it false.
        EXPECT_EQ(answer.confirmed(), c.confirmed) << c.what;
        if (c.confirmed) {
            EXPECT_EQ(answer.data(), c.data) << c.what;
        }
    }
}
