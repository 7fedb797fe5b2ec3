// Message format on byte buffers alone: requests byte for byte, answer
// parsing and rejection, product table completion, the receive filter.
#include "addp/src/message.h"
#include "addp/src/device_record.h"
#include "addp/src/product_table.h"
#include "tests/support/Waiting.h"
#include "tools/addp-sim/AnswerWriter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace addp {
namespace {

using sim::AnswerWriter;

// The library's default magic. Answers parsed with it get their product name and port count
// completed from the product table, so the tests that must not see that completion use another
// magic instead.
constexpr std::uint32_t kMagic = kDefaultMagic;
// A locally administered MAC that serves both as the target of requests and as field 1 of built
// answers; the receive filter test uses a MAC that differs from it only in the last byte.
constexpr Mac kMac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// Builds an expected datagram from hex text, two digits to a byte, so "0001 0006" gives 00 01 00
// 06. Spaces are skipped only where a pair would start, which lets the expectations below be
// grouped by field.
Datagram hex(const std::string& text) {
    Datagram bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::uint32_t ipv4(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

// A request is a 4-byte magic, a 2-byte type and a 2-byte payload length, all high byte first,
// then the payload. Here the payload is the 6-byte MAC, so the request is 8 + 6 = 14 bytes, and
// the second call shows the magic 0x01020304 written high byte first.
TEST(Requests, DiscoveryForEveryDeviceIs14Bytes) {
    EXPECT_EQ(buildDiscoveryRequest(kMagic, kAllDevices), hex("44494749 0001 0006 FFFFFFFFFFFF"));
    EXPECT_EQ(buildDiscoveryRequest(0x01020304, kMac), hex("01020304 0001 0006 021122334455"));
}

TEST(Requests, SetNetworkCarriesAddressesAsGiven) {
    const Datagram request = buildSetNetworkRequest(
        kMagic, kMac, ipv4("192.0.2.10"), ipv4("255.255.255.0"), ipv4("192.0.2.1"), "abcd");
    // The payload is 0x17 = 23 bytes: three 4-byte addresses, the 6-byte MAC, a length byte and
    // the 4 password bytes. With the 8-byte header that makes 31.
    EXPECT_EQ(request.size(), 31u);
    EXPECT_EQ(request, hex("44494749 0003 0017 C000020A FFFFFF00 C0000201 021122334455 04 "
                           "61626364"));
}

TEST(Requests, RebootWithFourCharacterPasswordIs19Bytes) {
    // The payload is 0x0B = 11 bytes: the MAC, the length byte and the four password characters,
    // sent raw with no terminator, for 19 bytes in all.
    const Datagram request = buildRebootRequest(kMagic, kMac, "vexo");
    EXPECT_EQ(request, hex("44494749 0005 000B 021122334455 04 7665786F"));
}

TEST(Requests, SetDhcpSendsOnlyTheLowByteOfTheSwitch) {
    struct Case {
        std::int32_t on;
        const char* switchByte;
    };
    // The switch is an int32, but only its low byte is sent: 256 becomes 00 and 0x1FF becomes FF,
    // so a nonzero value whose low byte is zero goes out as off. The payload 0x0A is 1 + 6 + 1 +
    // 2.
    for (const Case& c : {Case{1, "01"}, Case{0, "00"}, Case{256, "00"}, Case{0x1FF, "FF"}}) {
        EXPECT_EQ(buildSetDhcpRequest(kMagic, kMac, c.on, "pw"),
                  hex(std::string("44494749 0007 000A ") + c.switchByte + " 021122334455 02 7077"))
            << "switch " << c.on;
    }
}

TEST(Requests, PasswordLengthIsTakenModulo256) {
    const std::string password(300, 'p');
    const Datagram request = buildRebootRequest(kMagic, kMac, password);
    // A 300-character password gets the length byte 300 mod 256 = 44, and only those 44 characters
    // are sent, so 8 + 6 + 1 + 44 = 59 bytes. request[14] is the length byte after the header and
    // MAC, and request[7] is the low byte of the payload length, 51. An empty password still sends
    // its zero length byte, giving 15 bytes.
    ASSERT_EQ(request.size(), 8u + 6 + 1 + 44);
    EXPECT_EQ(request[14], 44);
    EXPECT_EQ(request[7], 6 + 1 + 44);
    EXPECT_EQ(buildRebootRequest(kMagic, kMac, "").size(), 15u);
}

// --- answers ----------------------------------------------------------------

class AnswerParsing : public ::testing::Test {
protected:
    // Re-initialises the record with the magic under test before every parse, so a case never sees
    // fields or bits left by the one before. The default type matches the type 2 answers that
    // discovery() builds.
    bool parse(const Datagram& datagram, std::uint32_t magic = kMagic,
               MessageType type = MessageType::DiscoveryAnswer) {
        record_.initialise(magic);
        return parseAnswer(magic, datagram.data(), datagram.size(), type, record_);
    }
    // Builds answers of type 2, which the parser takes as a discovery answer; each test adds
    // fields by code and then calls finish().
    static AnswerWriter discovery(std::uint32_t magic = kMagic) { return AnswerWriter(magic, 2); }

    DeviceRecord record_{kMagic};
    // A view of the device part of the record, where most fields land; reply fields such as the
    // result flag live on record_ itself.
    const ADDPDeviceRecord& d = record_.device;
};

TEST_F(AnswerParsing, BasicDiscoveryAnswerSetsFieldsAndBits) {
    const Datagram answer = discovery()
                                .bytes(1, kMac)
                                .address(2, ipv4("192.0.2.20"))
                                .address(3, ipv4("255.255.255.0"))
                                .address(11, ipv4("192.0.2.1"))
                                .u8(16, 1)
                                .finish();
    ASSERT_TRUE(parse(answer));
    // Five fields give five bits. 0x2F is 0x01 for the MAC (field 1 alone gives 0x0001 further
    // down) plus four more bits for the address, mask, gateway and DHCP fields.
    EXPECT_EQ(d.present_flags, 0x002Fu);
    EXPECT_EQ(d.extended_flags, 0u);
    EXPECT_EQ(d.dhcp_enabled, 1);
    EXPECT_EQ(0, std::memcmp(d.mac, kMac.data(), 6));
    EXPECT_EQ(d.ip_address, ipv4("192.0.2.20"));
    EXPECT_EQ(d.subnet_mask, ipv4("255.255.255.0"));
    EXPECT_EQ(d.gateway, ipv4("192.0.2.1"));
    // The size, text capacity and 64 checked here come from initialise, not from the answer.
    EXPECT_EQ(d.record_size, 1144u);
    EXPECT_EQ(d.text_capacity, 256u);
    EXPECT_EQ(d.reserved_64, 64u);
    EXPECT_EQ(d.magic, kMagic);
}

TEST_F(AnswerParsing, ValueOfUnacceptedLengthRejectsButLaterFieldsAreStillWritten) {
    const std::uint8_t fiveBytes[] = {192, 168, 1, 20, 0};
    const std::uint8_t threeBytes[] = {1, 2, 3};
    const std::uint8_t fiveMac[] = {1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        std::function<void(AnswerWriter&)> bad;
    };
    // Each case writes one field whose length the parser refuses for its kind. Addresses and MACs
    // need their exact size, and integers of 1, 2 and 4 bytes pass elsewhere in this file while 3
    // and 0 bytes do not.
    const std::vector<Case> cases = {
        {"address of 5 bytes", [&](AnswerWriter& w) { w.bytes(2, fiveBytes); }},
        {"MAC of 5 bytes", [&](AnswerWriter& w) { w.bytes(1, fiveMac); }},
        {"integer of 3 bytes", [&](AnswerWriter& w) { w.bytes(6, threeBytes); }},
        {"integer of 0 bytes", [&](AnswerWriter& w) { w.bytes(225, {}); }},
    };
    for (const Case& c : cases) {
        AnswerWriter writer = discovery();
        writer.bytes(1, kMac);
        c.bad(writer);
        writer.text(4, "after");
        // parse returns false for the whole answer, yet the walk goes on: field 4, written after
        // the bad field, is still stored and sets its bit 0x0080.
        EXPECT_FALSE(parse(writer.finish())) << c.what;
        EXPECT_STREQ(d.device_name, "after") << c.what;
        EXPECT_TRUE(d.present_flags & 0x0080) << c.what;
    }
}

TEST_F(AnswerParsing, IntegersAreBigEndianAndTruncatedToTheField) {
    const std::uint8_t two[] = {0x01, 0x02};
    const std::uint8_t four[] = {0x12, 0x34, 0x56, 0x78};
    const std::uint32_t otherMagic = 0x12345678; // no product table completion
    // Integers are read high byte first and then cut to the width of the record field. Field 14's
    // 01 02 gives 258, field 6's 01 02 keeps only 2, and field 12's 0x12345678 keeps 0x5678.
    ASSERT_TRUE(parse(
        discovery(otherMagic).bytes(14, two).bytes(6, two).bytes(12, four).u8(225, 7).finish(),
        otherMagic));
    EXPECT_EQ(d.code14_value, 258);
    EXPECT_EQ(d.hardware_type, 2);
    EXPECT_EQ(d.code12_value, 0x5678);
    EXPECT_EQ(d.code225_value, 7);
    // Four bits for four fields. Field 225 sets 0x02 in extended_flags, and 0x8000 shows up in
    // present_flags whenever an extended field is present, both here and in the next test.
    EXPECT_EQ(d.present_flags, 0x0040u | 0x0200u | 0x4000u | 0x8000u);
    EXPECT_EQ(d.extended_flags, 0x02u);
}

TEST_F(AnswerParsing, TextsAndByteFieldsAreCutToTheirCapacity) {
    const std::string longText(255, 'n'); // the longest a one-byte length allows
    const std::vector<std::uint8_t> forty(40, 0xAB);
    const std::uint8_t five[] = {1, 2, 3, 4, 5};
    // A 255-byte name fits together with its terminator. Field 224's 40 bytes are cut to 32, and
    // the record byte right after them stays zero. Field 229's 5 bytes fit and keep their length
    // of 5.
    ASSERT_TRUE(parse(discovery().text(4, longText).bytes(224, forty).bytes(229, five).finish()));
    EXPECT_EQ(std::strlen(d.device_name), 255u);
    EXPECT_EQ(d.code224_length, 32);
    EXPECT_EQ(d.code224_bytes[31], 0xAB);
    EXPECT_EQ(d.reserved_1121, 0); // nothing spills past the 32 bytes
    EXPECT_EQ(d.code229_length, 5);
    EXPECT_EQ(0, std::memcmp(d.code229_bytes, five, 5));
    // Fields 224 and 229 set extended bits 0x01 and 0x10; the name sets 0x0080 in present_flags as
    // usual.
    EXPECT_EQ(d.extended_flags, 0x01u | 0x10u);
    EXPECT_EQ(d.present_flags, 0x0080u | 0x8000u);
}

TEST_F(AnswerParsing, ReplyFieldsAndListStayInTheTail) {
    const std::uint8_t list[] = {0x00, 0x01, 0x00, 0x02, 0x00, 0x01};
    // Fields 10, 17, 9 and 231 fill the tail of the record rather than the device part. So
    // present_flags stays 0, and reply_flags gets one bit for each of the four, 0x0F.
    ASSERT_TRUE(parse(discovery().u8(10, 255).u8(17, 3).text(9, "no").bytes(231, list).finish()));
    EXPECT_EQ(record_.result_flag, 255);
    EXPECT_EQ(record_.error_code, 3);
    EXPECT_STREQ(record_.result_message, "no");
    EXPECT_EQ(record_.reply_flags, 0x0Fu);
    // The list field carries 16-bit values 1, 2, 1, read high byte first. The list keeps values
    // unique, so the repeated 1 is dropped and two values remain.
    ASSERT_EQ(record_.code231_values.count(), 2);
    EXPECT_EQ(record_.code231_values.valueAt(0), 1u);
    EXPECT_EQ(record_.code231_values.valueAt(1), 2u);
    EXPECT_EQ(d.present_flags, 0u);
}

TEST_F(AnswerParsing, UnknownCodesAreSkippedAndRepeatsOverwrite) {
    const std::uint8_t junk[] = {9, 9, 9};
    // The parser passes over the bytes of codes 226, 0 and 255 and sets no bit for them. Field 4
    // is sent twice, and the later value is the one kept.
    ASSERT_TRUE(parse(discovery()
                          .bytes(226, junk)
                          .bytes(0, junk)
                          .bytes(255, junk)
                          .text(4, "first")
                          .text(4, "second")
                          .finish()));
    EXPECT_STREQ(d.device_name, "second");
    EXPECT_EQ(d.present_flags, 0x0080u);
    EXPECT_EQ(d.extended_flags, 0u);
}

TEST_F(AnswerParsing, WrongMagicOrTypeRejectsWithoutTouchingTheRecord) {
    const Datagram otherMagic = AnswerWriter(kMagic + 1, 2).bytes(1, kMac).finish();
    const Datagram otherType = AnswerWriter(kMagic, 4).bytes(1, kMac).finish();
    // Magic and type are checked before any field is read. A datagram with magic kMagic+1, or with
    // type 4 where a discovery answer is expected, returns false and leaves the sentinel 0xDEAD in
    // place.
    for (const Datagram* datagram : {&otherMagic, &otherType}) {
        record_.initialise(kMagic);
        record_.device.present_flags = 0xDEAD;
        EXPECT_FALSE(parseAnswer(kMagic, datagram->data(), datagram->size(),
                                 MessageType::DiscoveryAnswer, record_));
        EXPECT_EQ(record_.device.present_flags, 0xDEADu);
    }
    // The same type 4 datagram is accepted once the caller expects a set-network answer.
    EXPECT_TRUE(parse(otherType, kMagic, MessageType::SetNetworkAnswer));
}

TEST_F(AnswerParsing, EmptyPayloadIsAcceptedButTheFilterWantsAMac) {
    const Datagram empty = discovery().finish();
    ASSERT_TRUE(parse(empty));
    EXPECT_EQ(d.present_flags, 0u);
    // A header with no fields parses, but acceptAnswer also needs field 1, and even the all-ones
    // filter, which takes any device, turns it away.
    EXPECT_FALSE(acceptAnswer(kMagic, empty.data(), empty.size(), MessageType::DiscoveryAnswer,
                              kAllDevices, record_));
}

TEST_F(AnswerParsing, ShortDatagramsNeverPassTheReceiveFilter) {
    // Missing header bytes read as zero: without the full magic and type the
    // datagram is rejected, and without fields it carries no MAC.
    const Datagram header = discovery().finish();
    for (std::size_t size = 0; size < kHeaderSize; ++size) {
        const Datagram cut(header.begin(), header.begin() + static_cast<long>(size));
        // parse is asserted false only below 6 bytes, where the magic or type is cut off. At 6 and
        // 7 bytes only the length is missing, so only the filter's refusal is checked: there is
        // still no MAC.
        if (size < 6) {
            EXPECT_FALSE(parse(cut)) << size;
        }
        EXPECT_FALSE(acceptAnswer(kMagic, cut.data(), cut.size(), MessageType::DiscoveryAnswer,
                                  kAllDevices, record_))
            << size;
    }
}

TEST_F(AnswerParsing, DeclaredLengthBeyondTheDatagramReadsZeros) {
    Datagram answer = discovery().bytes(1, kMac).text(4, "x").finish();
    // Byte 6 is the high byte of the declared payload length, so setting it to 1 adds 256 bytes
    // that never arrived. They read as zeros and add no field, so only the MAC and name bits
    // 0x0081 are set.
    answer[6] = 0x01; // declare 256 more bytes than were sent
    ASSERT_TRUE(parse(answer));
    EXPECT_EQ(d.present_flags, 0x0081u);
    EXPECT_STREQ(d.device_name, "x");
}

TEST_F(AnswerParsing, FieldRunningPastTheEndOfTheDatagramIsZeroFilled) {
    Datagram answer = discovery().bytes(1, kMac).finish();
    const Datagram cut = {4, 10, 'a', 'b'}; // a name of 10 bytes of which 2 arrived
    answer.insert(answer.end(), cut.begin(), cut.end());
    // Declares the payload as what was sent plus 8, the name's missing bytes. The MAC field takes
    // 8 payload bytes and the cut name 4, so 12 bytes arrived and 20 are declared. The 8 absent
    // name bytes read as zero, which ends the stored name after "ab".
    answer[7] = static_cast<std::uint8_t>(answer.size() - kHeaderSize + 8);
    ASSERT_TRUE(parse(answer));
    EXPECT_STREQ(d.device_name, "ab");
}

// A command's verdict (field 10) counts only when its value arrived: bytes
// past the datagram, or past the declared payload, read as zero and would
// otherwise pass for "done".
TEST_F(AnswerParsing, ResultFlagIsWholeOnlyWhenItsValueArrived) {
    struct Case {
        const char* name;
        Datagram datagram;
        bool flagPresent;
        bool whole;
    };
    const Datagram complete = AnswerWriter(kMagic, 6).bytes(1, kMac).u8(10, 0).finish();
    Datagram valueMissing = complete; // ends after code and length, header still counts the value
    valueMissing.resize(valueMissing.size() - 1);
    Datagram declaredShort = complete; // the value arrived but lies past the declared payload
    declaredShort[7] = static_cast<std::uint8_t>(declaredShort[7] - 1);
    // The first field 10 arrives whole and the second loses its value byte. result_flag_whole
    // follows the later one, so a cut repeat takes back an earlier whole verdict.
    Datagram repeatedThenCut = AnswerWriter(kMagic, 6).bytes(1, kMac).u8(10, 0).u8(10, 0).finish();
    repeatedThenCut.resize(repeatedThenCut.size() - 1);
    const Case cases[] = {
        {"complete", complete, true, true},
        {"value missing", valueMissing, true, false},
        {"declared payload ends before the value", declaredShort, true, false},
        {"whole, then repeated and cut", repeatedThenCut, true, false},
        {"no field 10", AnswerWriter(kMagic, 6).bytes(1, kMac).finish(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(parse(c.datagram, kMagic, MessageType::RebootAnswer));
        // The bit in reply_flags only says that field 10 was met; result_flag_whole says that its
        // byte really arrived within the declared payload.
        EXPECT_EQ((record_.reply_flags & reply::kResultFlag) != 0, c.flagPresent);
        EXPECT_EQ(record_.result_flag_whole, c.whole);
    }
}

TEST_F(AnswerParsing, NothingPastTheReceiveBufferIsRead) {
    // A datagram filling the whole buffer whose last field claims more bytes
    // than the buffer holds; the walk ends without storing that field.
    AnswerWriter writer = discovery();
    writer.bytes(1, kMac);
    const std::vector<std::uint8_t> filler(200, 'f');
    Datagram answer;
    // Adds 202-byte fields (code 200, a length byte, 200 bytes) until one more would not fit. The
    // room left is then below 202 but, as asserted, at least 2 for the next code and length.
    while ((answer = writer.finish()).size() + 202 <= kReceiveBufferSize) {
        writer.bytes(200, filler);
    }
    const std::size_t room = kReceiveBufferSize - answer.size();
    ASSERT_GE(room, 2u);
    answer.push_back(4);   // device name
    // Fewer than 200 bytes remain after this length byte, so a name of 250 cannot fit; the rest is
    // padded with 'z' up to exactly the buffer size.
    answer.push_back(250); // longer than what is left
    answer.resize(kReceiveBufferSize, 'z');
    answer[6] = 0xFF; // declared payload far beyond the buffer
    answer[7] = 0xFF;
    ASSERT_EQ(answer.size(), kReceiveBufferSize);
    // Handing over exactly the buffer lets AddressSanitizer see any read beyond.
    auto exact = std::make_unique<std::uint8_t[]>(answer.size());
    std::memcpy(exact.get(), answer.data(), answer.size());
    record_.initialise(kMagic);
    ASSERT_TRUE(
        parseAnswer(kMagic, exact.get(), answer.size(), MessageType::DiscoveryAnswer, record_));
    // Code 200 sets no bit, so only the MAC is stored. The name that runs past the buffer is not
    // stored, even though the declared payload of 0xFFFF covers it.
    EXPECT_EQ(d.present_flags, 0x0001u);
    EXPECT_STREQ(d.device_name, "");
}

TEST_F(AnswerParsing, DatagramLargerThanTheBufferIsDropped) {
    AnswerWriter writer = discovery();
    writer.bytes(1, kMac);
    const std::vector<std::uint8_t> filler(250, 'f');
    // Keeps adding code 200 fields of 250 bytes until the datagram is larger than the receive
    // buffer; parse refuses such a datagram as a whole.
    while (writer.finish().size() <= kReceiveBufferSize) {
        writer.bytes(200, filler);
    }
    EXPECT_FALSE(parse(writer.finish()));
}

TEST_F(AnswerParsing, RandomBytesNeverReadOutsideTheDatagram) {
    // A fixed seed lets a failing round repeat. The first 1000 rounds step through sizes 0 to 63
    // to cover short and header-sized inputs; the rest draw any size up to the receive buffer.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, kReceiveBufferSize);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t size = round < 1000 ? round % 64 : length(random);
        auto data = std::make_unique<std::uint8_t[]>(size + 1);
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = static_cast<std::uint8_t>(byte(random));
        }
        // Datagrams of 8 bytes or more get a fixed six-byte prefix so they pass the magic and type
        // checks; the two length bytes stay random.
        if (size >= 8) {
            std::memcpy(data.get(), "\x44\x49\x47\x49\x00\x02", 6); // reach the field walk
        }
        record_.initialise(kMagic);
        // The result is ignored, since only the bounds matter: the name's terminator must lie
        // within 256 bytes, and the two byte-field lengths must stay within 32 and 13.
        parseAnswer(kMagic, data.get(), size, MessageType::DiscoveryAnswer, record_);
        EXPECT_LT(std::strlen(d.device_name), 256u);
        EXPECT_LE(d.code224_length, 32);
        EXPECT_LE(d.code229_length, 13);
    }
}

// --- product table completion -----------------------------------------------

TEST_F(AnswerParsing, HardwareTypeFillsProductAndPortsOnlyForTheDefaultMagic) {
    const std::uint32_t otherMagic = 0x12345678;
    // Field 6 = 14 under the default magic fills the product name and port count from the table.
    // That sets their bits 0x1000 and 0x2000 next to the hardware type's 0x0200, while the same
    // answer under another magic sets only 0x0200.
    ASSERT_TRUE(parse(discovery().u8(6, 14).finish()));
    EXPECT_STREQ(d.product_name, "Ostrim Uno SP");
    EXPECT_EQ(d.port_count, 1);
    EXPECT_EQ(d.present_flags, 0x0200u | 0x1000u | 0x2000u);

    ASSERT_TRUE(parse(discovery(otherMagic).u8(6, 14).finish(), otherMagic));
    EXPECT_STREQ(d.product_name, "");
    EXPECT_EQ(d.port_count, 0);
    EXPECT_EQ(d.present_flags, 0x0200u);
}

TEST_F(AnswerParsing, ProductNameGivesPortCountByExactName) {
    struct Case {
        const char* name;
        bool portsFound;
        int ports;
    };
    // Looking up the port count by product name (field 13) is exact and case-sensitive. A
    // lowercase initial or a trailing space finds no row, while "Linea 4 Multi" matches a row of
    // its own with 4 ports.
    for (const Case& c : {Case{"Linea 4", true, 4}, Case{"linea 4", false, 0},
                          Case{"Linea 4 ", false, 0}, Case{"Linea 4 Multi", true, 4}}) {
        ASSERT_TRUE(parse(discovery().text(13, c.name).finish())) << c.name;
        // Bit 0x2000 marks a port count taken from the table; without a match the count stays 0.
        EXPECT_EQ(bool(d.present_flags & 0x2000), c.portsFound) << c.name;
        EXPECT_EQ(d.port_count, c.ports) << c.name;
    }
}

TEST_F(AnswerParsing, AnswerValuesWinOverTheTable) {
    // A product name (field 13) and port count (field 18) sent in the answer are kept, even though
    // hardware type 14 has a row. Type 99 has no row, so only its own bit 0x0200 is set.
    ASSERT_TRUE(parse(discovery().u8(6, 14).text(13, "Mine").u8(18, 9).finish()));
    EXPECT_STREQ(d.product_name, "Mine");
    EXPECT_EQ(d.port_count, 9);
    ASSERT_TRUE(parse(discovery().u8(6, 99).finish())); // a type the table lacks
    EXPECT_EQ(d.present_flags, 0x0200u);
}

TEST(ProductTable, LookupsTakeTheFirstMatchingRow) {
    // Rows can repeat a name, so the lookups return the first match. "Linea 2" by name gives type
    // 8, although type 12's row carries the same name. Type 17 and the upper-case "LINEA 8" find
    // nothing.
    EXPECT_EQ(ADDPProductTable::rows().size(), 18u);
    EXPECT_EQ(ADDPProductTable::byHardwareType(0)->product_name, "Linea 2 Multi");
    EXPECT_EQ(ADDPProductTable::byHardwareType(12)->product_name, "Linea 2");
    EXPECT_EQ(ADDPProductTable::byHardwareType(16)->port_count, 1);
    EXPECT_FALSE(ADDPProductTable::byHardwareType(17));
    EXPECT_EQ(ADDPProductTable::byName("Linea 2")->hardware_type, 8);
    EXPECT_EQ(ADDPProductTable::byName("Linea Classica Rack")->port_count, 16);
    EXPECT_FALSE(ADDPProductTable::byName("LINEA 8"));
}

// --- receive filter -----------------------------------------------------------

TEST(ReceiveFilter, AcceptsTheFilteredDeviceOrAnyForAllOnes) {
    const Datagram answer = AnswerWriter(kMagic, 2).bytes(1, kMac).finish();
    const Mac other{0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
    struct Case {
        const Mac* filter;
        bool accepted;
    };
    // An answer carrying kMac passes the all-ones filter and its own MAC, and fails for a MAC one
    // off in the last byte. Each case gets a fresh record.
    for (const Case& c : {Case{&kAllDevices, true}, Case{&kMac, true}, Case{&other, false}}) {
        DeviceRecord record(kMagic);
        EXPECT_EQ(acceptAnswer(kMagic, answer.data(), answer.size(), MessageType::DiscoveryAnswer,
                               *c.filter, record),
                  c.accepted);
    }
}

// --- record and list ------------------------------------------------------------

TEST(DeviceRecordTest, ResetEmptiesEverythingButKeepsTheMagic) {
    DeviceRecord record(0x01020304);
    std::memset(record.device.device_name, 'x', 10);
    record.device.present_flags = 5;
    record.result_flag = 3;
    record.code231_values.add(9);
    // reset clears the device fields, the tail fields and the list, but keeps the magic and record
    // size given at construction.
    record.reset();
    EXPECT_EQ(record.device.magic, 0x01020304u);
    EXPECT_EQ(record.device.record_size, 1144u);
    EXPECT_EQ(record.device.present_flags, 0u);
    EXPECT_EQ(record.device.device_name[0], 0);
    EXPECT_EQ(record.result_flag, 0);
    EXPECT_EQ(record.code231_values.count(), 0);
}

TEST(ADDPListTest, AddKeepsValuesUniqueAndReportsTheIndex) {
    ADDPList list;
    EXPECT_EQ(list.add(10), 0);
    EXPECT_EQ(list.add(20), 1);
    // add returns the new value's index, or -1 for a value already present.
    EXPECT_EQ(list.add(10), -1);
    EXPECT_EQ(list.add(30), 2);
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(list.contains(20));
    EXPECT_EQ(list.valueAt(2), 30u);
    // valueAt returns 0 for any index outside the list.
    EXPECT_EQ(list.valueAt(3), 0u);
    EXPECT_EQ(list.valueAt(-1), 0u);
    // Removing 20 shifts 30 down to index 1, and removing the absent 99 changes nothing. takeFirst
    // then returns values from the front, and 0 once the list is empty.
    list.remove(20);
    list.remove(99);
    EXPECT_EQ(list.valueAt(1), 30u);
    EXPECT_EQ(list.takeFirst(), 10u);
    EXPECT_EQ(list.takeFirst(), 30u);
    EXPECT_EQ(list.takeFirst(), 0u);
    EXPECT_EQ(list.count(), 0);
}

TEST(ADDPListTest, FindUsesTheComparisonInOrder) {
    ADDPList list;
    for (ADDPList::Value v : {5u, 12u, 22u, 32u}) {
        list.add(v);
    }
    const unsigned lastDigit = 2;
    // The comparison returns 0 for a match. find hands it the key and each value in insertion
    // order and returns the first match, so 12 wins over 22 and 32; no match gives 0.
    auto sameLastDigit = [](const void* key, ADDPList::Value v) {
        return v % 10 == *static_cast<const unsigned*>(key) ? 0 : 1;
    };
    EXPECT_EQ(list.find(&lastDigit, sameLastDigit), 12u);
    const unsigned none = 7;
    EXPECT_EQ(list.find(&none, sameLastDigit), 0u);
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

// Random adds, removes and takes on a few values (so that the list's set meets
// every collision and removal case) against a plain list kept beside it.
TEST(ADDPListTest, BehavesLikeAPlainListUnderRandomOperations) {
    for (const int range : {8, 64, 4096}) {
        SCOPED_TRACE(range);
        ADDPList list;
        std::vector<ADDPList::Value> model;
        // The seed is the range, so each run repeats.
        std::mt19937 random(static_cast<unsigned>(range));
        // 0 to 3 add (40 %), 4 and 5 remove, 6 and 7 takeFirst, 8 checks contains, 9 checks
        // valueAt.
        std::uniform_int_distribution<int> operation(0, 9);
        // Values start at 1, so takeFirst's 0 can only mean an empty list. With range 8 most adds
        // are duplicates; with 4096 most are new.
        std::uniform_int_distribution<ADDPList::Value> value(1,
                                                             static_cast<ADDPList::Value>(range));
        for (int step = 0; step < 20000; ++step) {
            const ADDPList::Value v = value(random);
            const auto at = std::find(model.begin(), model.end(), v);
            switch (operation(random)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const int index = list.add(v);
                if (at == model.end()) {
                    ASSERT_EQ(index, static_cast<int>(model.size()));
                    model.push_back(v);
                } else {
                    ASSERT_EQ(index, -1);
                }
                break;
            }
            case 4:
            case 5:
                list.remove(v);
                if (at != model.end()) {
                    model.erase(at);
                }
                break;
            case 6:
            case 7: {
                const ADDPList::Value first = model.empty() ? 0 : model.front();
                ASSERT_EQ(list.takeFirst(), first);
                if (!model.empty()) {
                    model.erase(model.begin());
                }
                break;
            }
            case 8:
                ASSERT_EQ(list.contains(v), at != model.end());
                break;
            default: {
                // The index comes from the value, kept within the model's size; an empty list is
                // probed at 0 and must give 0.
                const int index =
                    model.empty() ? 0 : static_cast<int>(v) % static_cast<int>(model.size());
                ASSERT_EQ(list.valueAt(index),
                          model.empty() ? 0 : model[static_cast<std::size_t>(index)]);
                break;
            }
            }
            ASSERT_EQ(list.count(), static_cast<int>(model.size()));
        }
        for (const ADDPList::Value v : model) {
            ASSERT_TRUE(list.contains(v));
        }
    }
}

TEST(ADDPListTest, LockIsReentrantAndHoldsOffOtherThreads) {
    ADDPList list;
    std::atomic<bool> added{false};
    std::thread other;
    {
        // ADDPList works with std::lock_guard. The add inside the guard takes the same lock again
        // on this thread without blocking.
        std::lock_guard guard(list);
        list.add(1); // the holder may take the lock again
        other = std::thread([&] {
            list.add(2);
            added = true;
        });
        // The other thread's add must stay blocked for 50 ms while the guard is held. After the
        // guard ends it completes, so join returns and the count is 2.
        EXPECT_TRUE(
            kavrel::test::staysTrue([&] { return !added.load(); }, std::chrono::milliseconds(50)))
            << "another thread added while the lock was held";
        EXPECT_EQ(list.count(), 1);
    }
    other.join();
    EXPECT_EQ(list.count(), 2);
}

} // namespace
} // namespace addp
