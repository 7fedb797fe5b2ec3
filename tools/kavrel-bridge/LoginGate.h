#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kavrel::bridge {

// The users of the page off loopback: a file of `name:HASH` lines, each hash
// made by crypt(3) (yescrypt "$y$" or SHA-512 "$6$"), and the sessions that
// a good login opens.
//
// A wrong password costs what a right one costs (an unknown name is checked
// against a decoy hash, the comparison takes constant time), and from one
// client address each failure after the third makes the next answer wait
// longer: the address slows down, nobody else is locked out.
class LoginGate {
public:
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kLongestDelay{8000};
    static constexpr std::size_t kMaxAddresses = 4096;
    static constexpr std::size_t kMaxSessions = 1024;
    static constexpr std::chrono::hours kSessionLifetime{12};

    // Reads the users file; false with why in `error` (the file is left as it
    // was). Lines that are empty or start with '#' are skipped.
    bool load(const std::string& path, std::string* error);
    std::size_t userCount() const;

    // Whether `password` is the user's. May wait first when `peer` has failed
    // before; never logs the password.
    bool check(const std::string& name, const std::string& password, const std::string& peer);

    // A new session for the user: the cookie's value.
    std::string openSession(const std::string& name);
    // The user of a live session, if any.
    std::optional<std::string> sessionUser(const std::string& token);
    void closeSession(const std::string& token);

    // NAME:HASH for `password` with yescrypt; empty when crypt(3) fails.
    static std::string hashLine(const std::string& name, const std::string& password);

private:
    struct Failures {
        int count = 0;
        std::chrono::steady_clock::time_point last;
    };
    struct Session {
        std::string user;
        std::chrono::steady_clock::time_point expires;
    };

    std::chrono::milliseconds delayFor(const std::string& peer);
    void noteOutcome(const std::string& peer, bool good);

    mutable std::mutex mutex;
    std::map<std::string, std::string> users; // name -> hash
    std::string decoy;
    std::map<std::string, Failures> failures;
    std::map<std::string, Session> sessions;
};

} // namespace kavrel::bridge
