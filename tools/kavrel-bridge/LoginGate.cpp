/*
 * Checks logins against a loaded users file and keeps per-address failure counts and session
 * tokens, all in maps guarded by one mutex. load() must succeed first: until it fills the users
 * and the decoy hash, check() finds an empty hash and refuses everyone. check() sleeps by
 * delayFor(), hashes outside the lock, then records the result through noteOutcome();
 * openSession() issues the tokens that sessionUser() resolves.
 */
#include "tools/kavrel-bridge/LoginGate.h"

#include <crypt.h>
#include <sys/random.h>

#include <fstream>
#include <memory>
#include <thread>

namespace kavrel::bridge {

namespace {

constexpr std::size_t kMaxLine = 1024;

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        // Loops until getrandom has filled every byte; a short read or an error just tries again.
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : raw) {
        out += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

std::string cryptText(const std::string& password, const std::string& setting) {
    auto data = std::make_unique<crypt_data>();
    const char* hashed = ::crypt_r(password.c_str(), setting.c_str(), data.get());
    // A null result or one starting with '*' is treated as failure and returned as empty text.
    if (hashed == nullptr || hashed[0] == '*') {
        return "";
    }
    return hashed;
}

std::string yescryptSetting() {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Count 0 and no random bytes leave the cost and the salt to the library's defaults.
    if (::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        return "";
    }
    return setting;
}

// Equal texts, in a time that depends on their lengths only.
bool sameText(const std::string& a, const std::string& b) {
    // Lengths that differ start the difference at 1, yet the loop still runs over the longer text
    // with the shorter padded by zeros: "ab" against "abc" takes three steps and fails.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::string& longer = a.size() >= b.size() ? a : b;
    for (std::size_t i = 0; i < longer.size(); ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

bool supportedHash(const std::string& hash) {
    return hash.rfind("$y$", 0) == 0 || hash.rfind("$6$", 0) == 0;
}

} // namespace

bool LoginGate::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the users file " + path;
        return false;
    }
    std::map<std::string, std::string> read;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Strips a trailing CR so files with CRLF endings load.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto colon = line.find(':');
        if (line.size() > kMaxLine || colon == std::string::npos || colon == 0 ||
            !supportedHash(line.substr(colon + 1))) {
            *error = "the users file " + path + " line " + std::to_string(number) +
                     " is not NAME:HASH with a yescrypt ($y$) or SHA-512 ($6$) hash";
            return false;
        }
        // A name listed twice keeps its last hash.
        read[line.substr(0, colon)] = line.substr(colon + 1);
    }
    if (read.empty()) {
        *error = "the users file " + path + " names no user";
        return false;
    }
    // The decoy is a yescrypt hash of a random password, so an unknown name still costs one full
    // crypt_r call.
    std::string madeDecoy = cryptText(randomHex(16), yescryptSetting());
    if (madeDecoy.empty()) {
        *error = "crypt(3) cannot make a yescrypt hash";
        return false;
    }
    // The lock is taken only to swap in complete results, so a failed load leaves the old users
    // and decoy in place.
    std::lock_guard guard(mutex);
    users = std::move(read);
    decoy = std::move(madeDecoy);
    return true;
}

std::size_t LoginGate::userCount() const {
    std::lock_guard guard(mutex);
    return users.size();
}

std::chrono::milliseconds LoginGate::delayFor(const std::string& peer) {
    std::lock_guard guard(mutex);
    const auto found = failures.find(peer);
    if (found == failures.end() || found->second.count < kFreeFailures) {
        return std::chrono::milliseconds(0);
    }
    // Example: 3 failures give 250 ms, 4 give one doubling, 500 ms, and 8 give 8000 ms, the cap;
    // limiting the shift to 16 keeps 250 * 65536 within int.
    const int doublings = std::min(found->second.count - kFreeFailures, 16);
    return std::min(kFirstDelay * (1 << doublings), kLongestDelay);
}

void LoginGate::noteOutcome(const std::string& peer, bool good) {
    std::lock_guard guard(mutex);
    if (good) {
        failures.erase(peer);
        return;
    }
    // Only a new address at the 4096 limit evicts; the scan over every entry finds the one whose
    // last failure is oldest.
    if (failures.size() >= kMaxAddresses && failures.count(peer) == 0) {
        // Forget the address that failed longest ago.
        auto oldest = failures.begin();
        for (auto i = failures.begin(); i != failures.end(); ++i) {
            if (i->second.last < oldest->second.last) {
                oldest = i;
            }
        }
        failures.erase(oldest);
    }
    Failures& entry = failures[peer];
    ++entry.count;
    entry.last = std::chrono::steady_clock::now();
}

bool LoginGate::check(const std::string& name, const std::string& password,
                      const std::string& peer) {
    std::this_thread::sleep_for(delayFor(peer));
    std::string hash;
    bool known = false;
    {
        std::lock_guard guard(mutex);
        const auto found = users.find(name);
        known = found != users.end();
        hash = known ? found->second : decoy;
    }
    // `known` is tested after the comparison so an unknown name does the same crypt work as a
    // known one; an empty hash only arises before a successful load.
    const bool good = !hash.empty() && sameText(cryptText(password, hash), hash) && known;
    noteOutcome(peer, good);
    return good;
}

std::string LoginGate::openSession(const std::string& name) {
    const std::string token = randomHex(32);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(mutex);
    std::erase_if(sessions, [now](const auto& entry) { return entry.second.expires < now; });
    if (sessions.size() >= kMaxSessions) {
        // When still full after dropping expired sessions, the lexicographically smallest token
        // goes, not the oldest.
        sessions.erase(sessions.begin());
    }
    sessions[token] = Session{name, now + kSessionLifetime};
    return token;
}

std::optional<std::string> LoginGate::sessionUser(const std::string& token) {
    std::lock_guard guard(mutex);
    const auto found = sessions.find(token);
    if (found == sessions.end() || found->second.expires < std::chrono::steady_clock::now() ||
        users.count(found->second.user) == 0) {
        return std::nullopt;
    }
    return found->second.user;
}

void LoginGate::closeSession(const std::string& token) {
    std::lock_guard guard(mutex);
    sessions.erase(token);
}

std::string LoginGate::hashLine(const std::string& name, const std::string& password) {
    const std::string hash = cryptText(password, yescryptSetting());
    return hash.empty() ? "" : name + ":" + hash;
}

} // namespace kavrel::bridge
