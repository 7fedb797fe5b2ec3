/*
 * Turns each plan row and its outcome into either one text line or one JSON object and writes it
 * to standard output at once. The JSON form is a single array built across calls: row() opens it
 * with "[" on the first call and puts "," before each later object, and finish() closes it, or
 * prints "[]" when no row came. finish() must run once after the last row() for the JSON to be
 * complete.
 */
#include "tools/addpctl/PlanReport.h"

#include "common/JsonObject.h"
#include "tools/addpctl/AddressRules.h"
#include "tools/addpctl/Output.h"

#include <iostream>

namespace addpctl {

namespace {

// The same word serves the text line and the JSON "result" field; the empty return after the
// switch covers a value outside the enum.
std::string resultWord(RowOutcome::Result result) {
    switch (result) {
    case RowOutcome::Result::Done:
        return "done";
    case RowOutcome::Result::Unchanged:
        return "unchanged";
    case RowOutcome::Result::SetNotRestarted:
        return "set, not restarted";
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
    return line + " (line " + std::to_string(row.line) + ")";
}

// The fields follow the result: ip, mask and gateway only for a static row; restarted only for
// done; step, error and message for refused; step alone for no answer; a commands array for would
// send.
std::string jsonObject(const PlanRow& row, const RowOutcome& outcome) {
    const bool fixed = row.mode == PlanRow::Mode::Static;
    common::JsonObject json(common::JsonStyle::Spaced);
    json.add("line", row.line)
        .add("mac", macText(row.mac.data()))
        .add("mode", fixed ? "static" : "dhcp");
    if (fixed) {
        json.add("ip", addressText(row.ip))
            .add("mask", addressText(row.mask))
            .add("gateway", addressText(row.gateway));
    }
    json.add("result", resultWord(outcome.result));
    switch (outcome.result) {
    case RowOutcome::Result::Done:
        json.add("restarted", outcome.restarted);
        break;
    case RowOutcome::Result::Refused:
        json.add("step", outcome.step)
            .add("error", outcome.error)
            .add("message", deviceTextUtf8(outcome.message.c_str()));
        break;
    case RowOutcome::Result::NoAnswer:
        json.add("step", outcome.step);
        break;
    case RowOutcome::Result::WouldSend: {
        common::JsonArray commands(common::JsonStyle::Spaced);
        for (const std::string& command : outcome.commands) {
            commands.add(command);
        }
        json.add("commands", commands);
        break;
    }
    case RowOutcome::Result::NotFound:
    case RowOutcome::Result::Unchanged:
    case RowOutcome::Result::SetNotRestarted:
        break;
    }
    return json.text();
}

} // namespace

PlanReport::PlanReport(bool json) : json_(json) {}

void PlanReport::row(const PlanRow& row, const RowOutcome& outcome) {
    if (json_) {
        // first_ tells whether the array is already open; each object is indented two spaces.
        std::cout << (first_ ? "[\n  " : ",\n  ") << jsonObject(row, outcome);
    } else {
        std::cout << textLine(row, outcome) << "\n";
    }
    first_ = false;
    // Flushed after every row, so a reader on a pipe sees each outcome as it finishes.
    std::cout << std::flush;
}

void PlanReport::finish() {
    if (json_) {
        // With no rows the array was never opened, so all of it is printed here.
        std::cout << (first_ ? "[]\n" : "\n]\n") << std::flush;
    }
}

} // namespace addpctl
