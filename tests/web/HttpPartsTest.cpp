// The pieces of the bridge's web face that read outside text: request
// bodies, Basic credentials, the --http address and the rules between the
// page's options, and the users file with its hashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tools/kavrel-bridge/HttpBody.h"
#include "tools/kavrel-bridge/HttpOptions.h"
#include "tools/kavrel-bridge/LoginGate.h"

using namespace kavrel::bridge;

namespace {

// A body is accepted only as an object with the single key "on", escaped spellings included,
// holding a bare true or false; whitespace around tokens is allowed. A quoted or numeric value,
// null, a repeated or extra key, any trailing byte (even one NUL), truncation or an array all give
// nothing.
TEST(HttpBody, SwitchBodiesAreExactlyOneBooleanOn) {
    struct Case {
        std::string body;
        std::optional<bool> on;
    };
    const std::vector<Case> cases = {
        {R"({"on":true})", true},
        {R"({"on":false})", false},
        {" {\n \"on\" : true \r\n} ", true},
        {R"({"\u006fn":true})", true}, // an escaped key is the same key
        {R"({"on":"true"})", std::nullopt},
        {R"({"on":1})", std::nullopt},
        {R"({"on":null})", std::nullopt},
        {R"({"on":true,"on":false})", std::nullopt}, // repeated
        {R"({"on":true,"x":true})", std::nullopt},   // something more
        {R"({"on":true}x)", std::nullopt},
        {R"({"on":true)", std::nullopt},
        {R"({"on":tru})", std::nullopt},
        {R"({"on":truex})", std::nullopt},
        {R"([true])", std::nullopt},
        {"", std::nullopt},
        {std::string("{\"on\":true}\0", 12), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseSwitchBody(c.body), c.on) << c.body;
    }
}

TEST(HttpBody, StringsAreUnescapedAndMustBeValidText) {
    struct Case {
        std::string body;
        std::optional<std::string> name; // nothing: refused
    };
    const std::vector<Case> cases = {
        {R"({"name":"anna"})", "anna"},
        {R"({"name":"a\"b\\c\/d\n"})", "a\"b\\c/d\n"},
        {R"({"name":"citt\u00e0"})", "citt\xC3\xA0"},
        {R"({"name":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
        {"{\"name\":\"citt\xC3\xA0\"}", "citt\xC3\xA0"},
        {"{\"name\":\"citt\xE0\"}", std::nullopt},     // Windows-1252, not UTF-8
        {"{\"name\":\"\xC0\xAF\"}", std::nullopt},     // overlong
        {"{\"name\":\"\xED\xA0\x80\"}", std::nullopt}, // a lone surrogate in UTF-8
        {R"({"name":"\ud83d"})", std::nullopt},        // a lone surrogate escaped
        {R"({"name":"\u0000"})", std::nullopt},
        {"{\"name\":\"a\tb\"}", std::nullopt}, // a raw control character
        {R"({"name":"\x41"})", std::nullopt},
        {R"({"name":"abc)", std::nullopt},
    };
    // A refused body must give nothing at all; an accepted one must hold "name" as a string.
    for (const Case& c : cases) {
        const auto parsed = parseFlatJson(c.body);
        if (!c.name) {
            EXPECT_FALSE(parsed) << c.body;
            continue;
        }
        ASSERT_TRUE(parsed) << c.body;
        EXPECT_EQ(std::get<std::string>(parsed->at("name")), *c.name) << c.body;
    }
    // Nine valid boolean members, "k0" to "k8", still make the body refused, so nine is over
    // parseFlatJson's member limit.
    std::string many = "{";
    for (int i = 0; i < 9; ++i) {
        many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":true";
    }
    EXPECT_FALSE(parseFlatJson(many + "}")) << "more members than any request needs";
}

// Full groups need no padding, and one or two padding signs end a group. Refused, with nothing
// instead of a partial result: a length not a multiple of four, padding in the middle or more than
// two signs of it, a character after padding, leading padding, or a character outside the
// alphabet.
TEST(HttpBody, Base64OfBasicCredentials) {
    EXPECT_EQ(decodeBase64("YW5uYTpzZWdyZXRv"), "anna:segreto");
    EXPECT_EQ(decodeBase64("YTpi"), "a:b");
    EXPECT_EQ(decodeBase64("YTpiYw=="), "a:bc");
    EXPECT_EQ(decodeBase64("YTpiYzE="), "a:bc1");
    EXPECT_EQ(decodeBase64(""), "");
    for (const char* bad : {"YTpiYw", "YT=iYw==", "YTpi====", "YTp!", "YTpiYw=x", "=YTp"}) {
        EXPECT_FALSE(decodeBase64(bad)) << bad;
    }
}

TEST(HttpOptions, AddressesAreLiteralsAndLoopbackDecidesTheLogin) {
    struct Case {
        std::string text;
        bool valid;
        bool loopback;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"8080", true, true, "127.0.0.1:8080"},
        {"127.0.0.1:8080", true, true, "127.0.0.1:8080"},
        {"127.9.9.9:1", true, true, "127.9.9.9:1"},
        {"0.0.0.0:8080", true, false, "0.0.0.0:8080"},
        {"192.0.2.10:443", true, false, "192.0.2.10:443"},
        {"[::1]:8080", true, true, "[::1]:8080"},
        {"[::]:8080", true, false, "[::]:8080"},
        {"[2001:db8::1]:80", true, false, "[2001:db8::1]:80"},
        {"localhost:8080", false, false, ""},
        {"plant.example:8080", false, false, ""},
        {"::1:8080", false, false, ""},
        {"[::1]", false, false, ""},
        {"[::1]8080", false, false, ""},
        {"127.0.0.1", false, false, ""},
        {"127.0.0.1:0", false, false, ""},
        {"127.0.0.1:65536", false, false, ""},
        {"127.1:8080", false, false, ""},
        {":8080", false, false, ""},
        {"", false, false, ""},
    };
    for (const Case& c : cases) {
        HttpAddress address;
        std::string error;
        EXPECT_EQ(parseHttpAddress(c.text, &address, &error), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(address.loopback, c.loopback) << c.text;
            EXPECT_EQ(address.text, c.shown);
        } else {
            EXPECT_NE(error.find("--http"), std::string::npos) << error;
        }
    }
}

TEST(HttpOptions, OffLoopbackTheUsersFileAndTlsAreRequired) {
    HttpAddress loopback;
    HttpAddress other;
    std::string ignored;
    ASSERT_TRUE(parseHttpAddress("8080", &loopback, &ignored));
    ASSERT_TRUE(parseHttpAddress("192.0.2.10:8443", &other, &ignored));
    // Builds options from the six fields the rules read; an empty address means no page.
    const auto options = [](std::optional<HttpAddress> address, bool noMqtt, std::string users,
                            std::string certificate, std::string key, bool plain) {
        HttpOptions o;
        o.address = std::move(address);
        o.noMqtt = noMqtt;
        o.usersFile = std::move(users);
        o.certificateFile = std::move(certificate);
        o.keyFile = std::move(key);
        o.plain = plain;
        return o;
    };
    struct Case {
        const char* what;
        HttpOptions options;
        const char* named; // nullptr: accepted
    };
    // A broker alone is fine, but --no-mqtt needs a page, and --http-users or --http-plain without
    // a page are refused. Off loopback the page needs a users file and either a certificate with
    // its key or --http-plain for a TLS proxy in front. A certificate and a key go together even
    // on loopback, and the error names the missing or misused option.
    const std::vector<Case> cases = {
        {"broker only", options({}, false, "", "", "", false), nullptr},
        {"page alone on loopback", options(loopback, true, "", "", "", false), nullptr},
        {"no broker, no page", options({}, true, "", "", "", false), "--no-mqtt"},
        {"users without a page", options({}, false, "u", "", "", false), "--http-users"},
        {"plain without a page", options({}, false, "", "", "", true), "--http-plain"},
        {"other without users", options(other, false, "", "c", "k", false), "--http-users"},
        {"other without TLS", options(other, false, "u", "", "", false), "--http-cert"},
        {"other with users and TLS", options(other, false, "u", "c", "k", false), nullptr},
        {"other behind a TLS proxy", options(other, false, "u", "", "", true), nullptr},
        {"a certificate without its key", options(loopback, false, "", "c", "", false),
         "--http-key"},
        {"a key without its certificate", options(loopback, false, "", "", "k", false),
         "--http-cert"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(checkHttpOptions(c.options, &error), c.named == nullptr) << c.what;
        if (c.named) {
            EXPECT_NE(error.find(c.named), std::string::npos) << c.what << ": " << error;
        }
    }
}

// Each test gets its own directory from mkdtemp, removed whole afterward. write overwrites the one
// users file there and returns its path, so a test can reload changed content from the same path.
class UsersFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kavrel-users-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& text) {
        const std::string path = dir + "/users";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    std::string dir;
};

// The file may mix a hashLine hash, which starts with $y$, with a $6$ crypt hash. Comment lines,
// CRLF endings and blank lines are skipped, leaving two users.
TEST_F(UsersFile, HashedPasswordsOpenSessionsAndNothingElseDoes) {
    const std::string anna = LoginGate::hashLine("anna", "segreto Ä");
    ASSERT_EQ(anna.rfind("anna:$y$", 0), 0u) << anna;
    // A SHA-512 hash of "secret", as crypt(3) makes it with the salt "kavrelsalt".
    const std::string bruno = "bruno:$6$kavrelsalt$345tudAY1vdKe4ctOn9WMGdz0b15C1oJgPOjZ8iLT/S/"
                              "jZ0GVrgG.TWk1kXN7P7lm5zbCOj9dBuWTkrcheK5H.";
    LoginGate gate;
    std::string error;
    ASSERT_TRUE(gate.load(write("# operators\n" + anna + "\r\n\n" + bruno + "\n"), &error))
        << error;
    EXPECT_EQ(gate.userCount(), 2u);
    struct Case {
        const char* name;
        const char* password;
        bool good;
    };
    const Case cases[] = {
        {"anna", "segreto Ä", true},  {"anna", "segreto", false},    {"anna", "", false},
        {"Anna", "segreto Ä", false}, {"carla", "segreto Ä", false}, {"bruno", "secret", true},
        {"bruno", "Secret", false},
    };
    // Names match case-sensitively, and only the exact password is accepted; an empty one or an
    // unknown user fails.
    for (const Case& c : cases) {
        EXPECT_EQ(gate.check(c.name, c.password, "192.0.2.1"), c.good) << c.name << c.password;
    }
    // A session token is 64 characters long. Any other string, including the token with one more
    // character or the empty string, maps to no user.
    const std::string token = gate.openSession("anna");
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(gate.sessionUser(token), "anna");
    EXPECT_FALSE(gate.sessionUser(token + "0"));
    EXPECT_FALSE(gate.sessionUser(""));
    // A user taken out of the file loses the sessions already open.
    ASSERT_TRUE(gate.load(write(bruno + "\n"), &error)) << error;
    // Reloading a file without anna drops her open session, and closeSession is then called on the
    // dropped token.
    EXPECT_FALSE(gate.sessionUser(token));
    gate.closeSession(token);
}

// load refuses the whole file when it names no user or has a line without a colon or a name. The
// same holds for a DES or MD5 hash, or a plain password even beside a good line. The error names
// the file's path, and a missing file is refused too.
TEST_F(UsersFile, AFileThatIsNotUsersAndHashesIsRefusedWhole) {
    const std::string good = LoginGate::hashLine("anna", "x");
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"comments only", "# nobody\n"},
        {"no colon", "anna\n"},
        {"no name", ":" + good.substr(5) + "\n"},
        {"a DES hash", "anna:abJnggxhB/yWI\n"},
        {"an MD5 hash", "anna:$1$salt$qJH7.N4xYta3aEG/dfqo/0\n"},
        {"a plain password", good + "\ncarla:segreto\n"},
    };
    for (const Case& c : cases) {
        LoginGate gate;
        std::string error;
        EXPECT_FALSE(gate.load(write(c.text), &error)) << c.what;
        EXPECT_NE(error.find(dir), std::string::npos) << c.what << ": " << error;
    }
    LoginGate gate;
    std::string error;
    EXPECT_FALSE(gate.load(dir + "/missing", &error));
}

} // namespace
