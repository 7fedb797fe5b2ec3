#include "tools/addpctl/PlanReport.h"

#include "tools/addpctl/AddressRules.h"
#include "tools/addpctl/Output.h"

#include <iostream>
#include <sstream>

namespace {

std::string resultWord(RowOutcome::Result result) {
    switch (result) {
    case RowOutcome::Result::Done:
        return "done";
    case RowOutcome::Result::Refused:
        return "refused";
    case RowOutcome::Result::NotFound:
        return "not found";
    case RowOutcome::Result::NoAnswer:
        return "no answer";
    case RowOutcome::Result::WouldSend:
        return "would send";
    }
    return "";
}

std::string textLine(const PlanRow& row, const RowOutcome& outcome) {
    std::string line = macText(row.mac.data()) + " " + resultWord(outcome.result);
    if (outcome.result == RowOutcome::Result::Refused) {
        line += ": " + printable(outcome.message.c_str());
    } else if (outcome.result == RowOutcome::Result::WouldSend) {
        for (std::size_t i = 0; i < outcome.commands.size(); ++i) {
            line += (i == 0 ? ": " : "; ") + outcome.commands[i];
        }
    }
    return line;
}

std::string jsonObject(const PlanRow& row, const RowOutcome& outcome) {
    std::ostringstream out;
    const bool fixed = row.mode == PlanRow::Mode::Static;
    out << "{\"line\": " << row.line << ", \"mac\": \"" << macText(row.mac.data())
        << "\", \"mode\": \"" << (fixed ? "static" : "dhcp") << "\"";
    if (fixed) {
        out << ", \"ip\": \"" << addressText(row.ip) << "\", \"mask\": \"" << addressText(row.mask)
            << "\", \"gateway\": \"" << addressText(row.gateway) << "\"";
    }
    out << ", \"result\": \"" << resultWord(outcome.result) << "\"";
    switch (outcome.result) {
    case RowOutcome::Result::Done:
        out << ", \"restarted\": " << (outcome.restarted ? "true" : "false");
        break;
    case RowOutcome::Result::Refused:
        out << ", \"step\": \"" << outcome.step << "\", \"error\": " << outcome.error
            << ", \"message\": " << jsonText(outcome.message.c_str());
        break;
    case RowOutcome::Result::NoAnswer:
        out << ", \"step\": \"" << outcome.step << "\"";
        break;
    case RowOutcome::Result::WouldSend:
        out << ", \"commands\": [";
        for (std::size_t i = 0; i < outcome.commands.size(); ++i) {
            out << (i == 0 ? "" : ", ") << jsonText(outcome.commands[i].c_str());
        }
        out << "]";
        break;
    case RowOutcome::Result::NotFound:
        break;
    }
    out << "}";
    return out.str();
}

} // namespace

PlanReport::PlanReport(bool json) : json_(json) {}

void PlanReport::row(const PlanRow& row, const RowOutcome& outcome) {
    if (json_) {
        std::cout << (first_ ? "[\n  " : ",\n  ") << jsonObject(row, outcome);
    } else {
        std::cout << textLine(row, outcome) << "\n";
    }
    first_ = false;
    std::cout << std::flush;
}

void PlanReport::finish() {
    if (json_) {
        std::cout << (first_ ? "[]\n" : "\n]\n") << std::flush;
    }
}
