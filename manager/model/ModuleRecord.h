#pragma once

#include <string>
#include <string_view>

#include "manager/model/Channels.h"
#include "manager/model/ModuleLimits.h"

namespace kavrel {

// The texts of a module, in the order of the lines of the list file.
enum class ModuleField : int {
    Name,
    IpAddress,
    TcpPort,
    InputName1,
    InputName2,
    InputName3,
    InputName4,
    InputName5,
    OutputName1,
    OutputName2,
    OutputName3,
    OutputName4,
    OutputName5,
    PollPeriod,
};
inline constexpr int kModuleFieldCount = static_cast<int>(ModuleField::PollPeriod) + 1;
static_assert(static_cast<int>(ModuleField::OutputName1) -
                          static_cast<int>(ModuleField::InputName1) ==
                      kChannelCount &&
                  static_cast<int>(ModuleField::PollPeriod) -
                          static_cast<int>(ModuleField::OutputName1) ==
                      kChannelCount,
              "a label for each input and each output");

// The field of the label of input or output `channel` (1..kChannelCount).
constexpr ModuleField inputField(int channel) {
    return static_cast<ModuleField>(static_cast<int>(ModuleField::InputName1) + channel - 1);
}
constexpr ModuleField outputField(int channel) {
    return static_cast<ModuleField>(static_cast<int>(ModuleField::OutputName1) + channel - 1);
}

// One module's settings as fourteen single-byte (Windows-1252) texts. The record
// checks nothing: numbers stay the text that was typed and are converted where
// they are used.
class ModuleRecord {
public:
    ModuleRecord() = default;
    ModuleRecord(const ModuleRecord&) = default;
    ModuleRecord& operator=(const ModuleRecord&) = default;
    ModuleRecord(ModuleRecord&&) = default;
    ModuleRecord& operator=(ModuleRecord&&) = default;
    virtual ~ModuleRecord() = default;

    std::string getPollPeriod() const { return pollPeriod; }
    std::string getIpAddress() const { return ipAddress; }
    std::string getName() const { return name; }
    std::string getInputName1() const { return inputName1; }
    std::string getInputName2() const { return inputName2; }
    std::string getInputName3() const { return inputName3; }
    std::string getInputName4() const { return inputName4; }
    std::string getInputName5() const { return inputName5; }
    std::string getOutputName1() const { return outputName1; }
    std::string getOutputName2() const { return outputName2; }
    std::string getOutputName3() const { return outputName3; }
    std::string getOutputName4() const { return outputName4; }
    std::string getOutputName5() const { return outputName5; }
    std::string getTcpPort() const { return tcpPort; }

    int setPollPeriod(std::string text) { return store(pollPeriod, std::move(text)); }
    int setIpAddress(std::string text) { return store(ipAddress, std::move(text)); }
    int setName(std::string text) { return store(name, std::move(text)); }
    int setInputName1(std::string text) { return store(inputName1, std::move(text)); }
    int setInputName2(std::string text) { return store(inputName2, std::move(text)); }
    int setInputName3(std::string text) { return store(inputName3, std::move(text)); }
    int setInputName4(std::string text) { return store(inputName4, std::move(text)); }
    int setInputName5(std::string text) { return store(inputName5, std::move(text)); }
    int setOutputName1(std::string text) { return store(outputName1, std::move(text)); }
    int setOutputName2(std::string text) { return store(outputName2, std::move(text)); }
    int setOutputName3(std::string text) { return store(outputName3, std::move(text)); }
    int setOutputName4(std::string text) { return store(outputName4, std::move(text)); }
    int setOutputName5(std::string text) { return store(outputName5, std::move(text)); }
    int setTcpPort(std::string text) { return store(tcpPort, std::move(text)); }

    // Field access by file line, for code that walks all fourteen in order.
    std::string getField(ModuleField field) const { return slot(field); }
    int setField(ModuleField field, std::string text) {
        return store(slot(field), std::move(text));
    }

    // Labels of input or output channel 1..kChannelCount; empty for any other.
    std::string getInputName(int channel) const;
    std::string getOutputName(int channel) const;

    friend bool operator==(const ModuleRecord& a, const ModuleRecord& b);

private:
    static int store(std::string& field, std::string text) {
        field = std::move(text);
        return 1;
    }
    std::string& slot(ModuleField field);
    const std::string& slot(ModuleField field) const;

    std::string pollPeriod;
    std::string ipAddress;
    std::string name;
    std::string inputName5;
    std::string inputName3;
    std::string inputName1;
    std::string inputName2;
    std::string inputName4;
    std::string outputName1;
    std::string outputName2;
    std::string outputName3;
    std::string outputName4;
    std::string outputName5;
    std::string tcpPort;
};

// The integer value of a decimal text as the C library's atoi reads it (leading
// blanks, an optional sign, digits up to the first non-digit; 0 without digits),
// saturated to the int range instead of overflowing.
int decimalValue(std::string_view text);

} // namespace kavrel
