// addpctl given what a careless user or an attacker hands it: plans with bytes
// a C string would end at, files of another encoding or another kind, plans
// far too large, names made to drive a terminal, devices whose texts hold
// control characters. Each plan is refused before anything is sent and says
// what is wrong; no control character reaches the terminal or a JSON string.
#include "tests/addp/TestSupport.h"
#include "tests/support/ChildProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace addp::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "mac,mode,ip,mask,gateway\n";
constexpr std::uint16_t kDiscoveryRequest = 1;
constexpr std::size_t kMaxPlanBytes = 4 * 1024 * 1024;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    return found;
}

// The lines of `text` that hold `part`.
std::size_t linesHolding(const std::string& text, const std::string& part) {
    const std::vector<std::string> all = lines(text);
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&part](const std::string& line) { return contains(line, part); }));
}

// The first control character in `text` other than the line end, if any.
std::optional<unsigned> controlIn(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            return byte;
        }
    }
    return std::nullopt;
}

std::vector<std::string> addpctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ADDPCTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string wide;
    for (const char c : ascii) {
        wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return wide;
}

// Device 1 answers, so a row for it would be set if the plan were taken.
class HostileTest : public SimulatorTest {
protected:
    void SetUp() override {
        addDevice(deviceOf(1));
        startSimulator();
    }

    std::string plan(const std::string& name, const std::string& content) {
        return folder_.file(name, content);
    }

    static RunResult apply(const std::string& planPath, std::vector<std::string> options = {}) {
        options.insert(options.end(), {"--quiet-ms", "300", "apply", planPath});
        return runProgram(addpctl(options), {}, 30s);
    }

    // Nothing but searches reached the devices: a query sent now is the
    // first request that is not one, and datagrams on loopback keep order.
    void expectNothingSent() {
        ASSERT_EQ(runProgram(addpctl({"info", "02:00:00:00:00:01"})).status, 0);
        std::vector<sim::Request> others;
        for (const sim::Request& request : simulator().requests()) {
            if (request.type != kDiscoveryRequest || request.target == macOf(1)) {
                others.push_back(request);
            }
        }
        ASSERT_EQ(others.size(), 1u);
        EXPECT_EQ(others.front().target, macOf(1));
        EXPECT_EQ(simulator().device(macOf(1))->ip, ipv4("192.0.2.21"));
    }

    TemporaryFolder folder_;
};

TEST_F(HostileTest, HostilePlansAreRefusedNamingWhatIsWrong) {
    const std::string row = "02:00:00:00:00:01,static,198.51.100.9,255.255.255.0,198.51.100.1";
    const std::string dhcpRow = "02:00:00:00:00:01,dhcp,,,";
    const std::string withCr = "mac,mode,ip,mask,gateway\r\n" + row + "\r\n";
    struct Case {
        const char* name;
        std::string content;
        // What one line of the messages holds, in this order.
        const char* where;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"a NUL inside the last field",
         std::string(kHeader) + row + std::string("\0; rm -rf /\n", 12),
         "line 2: ", "byte 0x00, a control character, in the gateway field"},
        {"a MAC ending in a NUL",
         std::string(kHeader) + "02:00:00:00:00:01" + std::string(1, '\0') + ",dhcp,,,\n",
         "line 2: ", "byte 0x00, a control character, in the mac field"},
        {"an escape sequence in the mode",
         std::string(kHeader) + "02:00:00:00:00:01,dh\x1b[2Jcp,,,\n",
         "line 2: ", "byte 0x1B, a control character, in the mode field"},
        {"a CR alone between two rows", withCr + dhcpRow + "\r02:00:00:00:00:02,dhcp,,,\r\n",
         "line 3: ", "byte 0x0D, a control character, in the gateway field"},
        {"a DEL in the header", "mac,mode,ip\x7f,mask,gateway\n" + row + "\n",
         "line 1: ", "byte 0x7F, a control character, in the header"},
        {"UTF-16, little-endian with its mark", "\xFF\xFE" + utf16(kHeader + row, false),
         "plan.csv: ", "the plan is UTF-16 text; save it as UTF-8 or ASCII text"},
        {"UTF-16, big-endian with its mark", "\xFE\xFF" + utf16(kHeader + row, true),
         "plan.csv: ", "the plan is UTF-16 text"},
        {"UTF-16 without a mark", utf16(kHeader + row, false),
         "plan.csv: ", "the plan is UTF-16 text"},
        {"UTF-32", std::string("\xFF\xFE\0\0", 4) + "m", "plan.csv: ", "the plan is UTF-32 text"},
        {"CR-only line ends", "mac,mode,ip,mask,gateway\r" + row + "\r",
         "plan.csv: ", "the plan's lines end in CR alone; save it with LF or CR LF line ends"},
        {"one line of commas", kHeader + std::string(kMaxPlanBytes - 25, ','), "line 2: ",
         "expected 5 fields (mac,mode,ip,mask,gateway), found " +
             std::to_string(kMaxPlanBytes - 25 + 1)},
        {"one byte past the limit", kHeader + row + "\n#" + std::string(kMaxPlanBytes, 'x'),
         "cannot read the plan '", "plan.csv': larger than 4 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = apply(plan("plan.csv", c.content));
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.out, "");
        const std::vector<std::string> said = lines(result.err);
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&c](const std::string& line) {
            const std::size_t at = line.find(c.where);
            return at != std::string::npos && line.find(c.says, at) != std::string::npos;
        })) << result.err.substr(0, 2000);
        EXPECT_TRUE(contains(result.err, "nothing was sent")) << result.err.substr(0, 2000);
        EXPECT_EQ(controlIn(result.err), std::nullopt) << result.err.substr(0, 2000);
    }
    expectNothingSent();
}

// A FIFO would keep addpctl waiting in open() for a writer, a device would
// never end: a named plan must be a regular file, and "-" reads a pipe.
TEST_F(HostileTest, OnlyARegularFileOrStandardInputIsAPlan) {
    const fs::path fifo = folder_.path() / "fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = folder_.path() / "zero.csv";
    fs::create_symlink("/dev/zero", zero);
    const fs::path folder = folder_.path() / "folder.csv";
    fs::create_directory(folder);
    struct Case {
        std::string path;
        const char* says;
    };
    const std::vector<Case> cases = {
        {fifo.string(), "it is a FIFO, not a file (to read a pipe, give - and pipe it to standard "
                        "input)"},
        {zero.string(), "it is a device, not a file"},
        {"/dev/null", "it is a device, not a file"},
        {folder.string(), "it is a folder, not a file"},
    };
    simulator().clearRequests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A run that hung would be ended by the harness, with status -1.
        const RunResult result = apply(c.path, {"--dry-run"});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_TRUE(contains(result.err, "cannot read the plan '" + c.path + "': " + c.says))
            << result.err;
    }
    // Refused before the search, too.
    EXPECT_TRUE(simulator().requests().empty());
    const std::string planPath =
        plan("piped.csv", std::string(kHeader) + "02:00:00:00:00:01,dhcp,,,\n");
    const RunResult piped = runProgram(
        {"/bin/sh", "-c",
         "cat '" + planPath + "' | " + ADDPCTL_PATH + " --quiet-ms 300 apply --dry-run -"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "02:00:00:00:00:01 would send: set-dhcp on; reboot (line 2)\n");
    expectNothingSent();
}

// A spreadsheet saved wrongly gives the same problem on every line: ten of
// each kind are shown, the rest counted.
TEST_F(HostileTest, EachKindOfProblemIsShownTenTimesThenCounted) {
    std::string rows = kHeader;
    for (int i = 0; i < 20000; ++i) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "02:00:00:%02X:%02X:%02X,dhcp,,,\n", i >> 16,
                      (i >> 8) & 0xFF, i & 0xFF);
        rows += mac;
    }
    std::string mixed = kHeader;
    for (int i = 0; i < 25; ++i) {
        mixed +=
            "02:00:00:00:00:0G,dhcp,,,\n02:00:00:00:01:" + std::to_string(10 + i) + ",fixed,,,\n";
    }
    mixed += "02:00:00:00:02:01,static,,,\n";
    struct Kind {
        const char* message; // each shown line holds it
        std::string rest;    // the line that counts the rest
    };
    struct Case {
        const char* name;
        std::string content;
        std::vector<Kind> kinds;
    };
    const std::vector<Case> cases = {
        {"20000 devices",
         rows,
         {{"more than 16384 devices, more than one search finds",
           "plan.csv: 3606 more lines with a device past the most one search finds"}}},
        {"bad MACs and bad modes, one missing ip",
         mixed,
         {{"bad MAC address '02:00:00:00:00:0G'", "plan.csv: 15 more lines with a bad MAC address"},
          {"bad mode 'fixed'", "plan.csv: 15 more lines with a bad mode"},
          {"a static row needs ip", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = apply(plan("plan.csv", c.content));
        EXPECT_EQ(result.status, 2) << result.err;
        for (const Kind& kind : c.kinds) {
            EXPECT_EQ(linesHolding(result.err, kind.message), kind.rest.empty() ? 1u : 10u)
                << result.err;
            if (!kind.rest.empty()) {
                EXPECT_EQ(linesHolding(result.err, kind.rest), 1u) << result.err;
            }
        }
        EXPECT_LT(lines(result.err).size(), 40u) << result.err;
    }
    expectNothingSent();
}

// Names and values addpctl repeats in its messages show control characters
// as '?'.
TEST_F(HostileTest, EchoedNamesAndValuesShowControlCharactersAsQuestionMarks) {
    const std::string hostilePlan = folder_.path().string() + "/\x1b[31mred\x07.csv";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"apply", hostilePlan},
         "cannot read the plan '" + folder_.path().string() + "/?[31mred?.csv'"},
        {{"--quiet-ms", "1\x1b[2J", "discover"}, "bad --quiet-ms '1?[2J'"},
        {{"info", "02:00:00:00:00:01\r\x1b[K"},
         "bad MAC address '02:00:00:00:00:01?"
         "?[K'"},
        {{"--frob\x9b"
          "1m",
          "discover"},
         "unknown option '--frob?1m'"},
        {{"reboot\x08\x08", "02:00:00:00:00:01"},
         "unknown command 'reboot?"
         "?'"},
        {{"--password-file", "/nonexistent/\x1b]0;title\x07", "reboot", "02:00:00:00:00:01"},
         "/nonexistent/?]0;title?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const RunResult result = runProgram(addpctl(c.args));
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_TRUE(contains(result.err, c.says)) << result.err;
        EXPECT_EQ(controlIn(result.err), std::nullopt) << result.err;
    }
    // A name in UTF-8 is shown as it is.
    const std::string accented = folder_.path().string() + "/città.csv";
    const RunResult named = runProgram(addpctl({"apply", accented}));
    EXPECT_TRUE(contains(named.err, "cannot read the plan '" + accented + "'")) << named.err;
    expectNothingSent();
}

// A device's name may hold any byte; the five that Windows-1252 leaves
// undefined read as C1 controls, which JSON escapes like the others.
TEST_F(HostileTest, DeviceTextsInJsonHaveEveryControlEscaped) {
    auto odd = deviceOf(2);
    odd.name = "C1 \x90\x9d esc\x1b[2J bell\x07";
    addDevice(odd);
    const std::string escaped = "\"name\": \"C1 \\u0090\\u009d esc\\u001b[2J bell\\u0007\"";
    struct Case {
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {{"--json", "--quiet-ms", "300", "discover"}},
        {{"--json", "info", "02:00:00:00:00:02"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult result = runProgram(addpctl(c.args));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(contains(result.out, escaped)) << result.out;
        // Neither raw nor as UTF-8 (C2 90) does a control reach the output.
        EXPECT_EQ(controlIn(result.out), std::nullopt) << result.out;
        EXPECT_FALSE(contains(result.out, "\xC2\x90")) << result.out;
        EXPECT_FALSE(contains(result.out, "\xC2\x9D")) << result.out;
    }
}

} // namespace
} // namespace addp::test
