/*
 * Supplies helpers and a fixture for tests of the module list file. editorDefault builds the
 * record a new module gets, recordText and recordsText build raw list text of fourteen-line
 * records, and readBytes, writeBytes and namesIn read files and registries. ListFile gives every
 * test its own temporary folder holding settings/devices.txt, cleared before and after each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "manager/model/ModuleRecord.h"
#include "manager/registry/ModuleRegistry.h"

// A record as the editor makes a new module.
inline kavrel::ModuleRecord editorDefault(const std::string& name = "New Device") {
    kavrel::ModuleRecord r;
    r.setName(name);
    r.setIpAddress("192.168.100.100");
    r.setTcpPort("2101");
    r.setInputName1("INPUT 1");
    r.setInputName2("INPUT 2");
    r.setInputName3("INPUT 3");
    r.setInputName4("INPUT 4");
    r.setInputName5("INPUT 5");
    r.setOutputName1("OUTPUT 1");
    r.setOutputName2("OUTPUT 2");
    r.setOutputName3("OUTPUT 3");
    r.setOutputName4("OUTPUT 4");
    r.setOutputName5("OUTPUT 5");
    r.setPollPeriod("500");
    return r;
}

// The same fourteen values editorDefault sets, in that order, each ended by CRLF, followed by the
// empty line.
inline const std::string kDefaultRecordText =
    "New Device\r\n192.168.100.100\r\n2101\r\nINPUT 1\r\nINPUT 2\r\nINPUT 3\r\nINPUT 4\r\n"
    "INPUT 5\r\nOUTPUT 1\r\nOUTPUT 2\r\nOUTPUT 3\r\nOUTPUT 4\r\nOUTPUT 5\r\n500\r\n\r\n";

// Fourteen lines of a record, each as given, ended by `eol`, plus the empty line.
inline std::string recordText(const std::string& name, const std::string& eol = "\r\n") {
    // recordText("A") gives "A", then "L2" to "L14", each ended by eol, and a final eol for the
    // empty line.
    std::string text = name + eol;
    for (int i = 2; i <= 14; ++i) {
        text += "L" + std::to_string(i) + eol;
    }
    return text + eol;
}

// `count` records named prefix0, prefix1, ...
inline std::string recordsText(const std::string& prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += recordText(prefix + std::to_string(i));
    }
    return text;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps CR bytes as they are, so line ends compare exactly.
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::vector<std::string> namesIn(const kavrel::ModuleRegistry& registry) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        kavrel::ModuleRecord r;
        registry.getAt(i, r);
        out.push_back(r.getName());
    }
    return out;
}

// A folder of its own for each test, with settings/devices.txt in it.
class ListFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep the folders of concurrent runs and of different tests
        // apart; removing first clears anything an earlier run left.
        dir = std::filesystem::temp_directory_path() /
              ("kavrel-list-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "settings");
        path = (dir / "settings" / "devices.txt").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void writeFile(const std::string& bytes) { writeBytes(path, bytes); }
    std::string readFile() const { return readBytes(path); }
    // Names in a folder (settings by default), sorted.
    std::vector<std::string> folderEntries(const std::filesystem::path& folder = {}) const {
        std::vector<std::string> out;
        for (const auto& e :
             std::filesystem::directory_iterator(folder.empty() ? dir / "settings" : folder)) {
            out.push_back(e.path().filename().string());
        }
        // Sorted because directory iteration order is unspecified.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> loadedNames(kavrel::ModuleRegistry& registry) {
        return namesIn(registry);
    }

    std::filesystem::path dir;
    std::string path;
};
