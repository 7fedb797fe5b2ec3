/*
 * Tests ModuleRecord and ModuleRegistry from outside: records are made by `named` and read back in
 * list order by `names`. The registry keeps insertion order, refuses a name it already holds,
 * holds at most fifty records, hands out copies, and restores a saved snapshot whole. decimalValue
 * is checked against C-style number reading.
 */
#include <gtest/gtest.h>

#include "manager/registry/ModuleRegistry.h"

using kavrel::ModuleRecord;
using kavrel::ModuleRegistry;

namespace {

// Only name, address and port are set; a second port argument tells records of the same name
// apart.
ModuleRecord named(const std::string& name, const std::string& port = "2101") {
    ModuleRecord r;
    r.setName(name);
    r.setIpAddress("127.0.0.1");
    r.setTcpPort(port);
    return r;
}

std::vector<std::string> names(const ModuleRegistry& registry) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord r;
        registry.getAt(i, r);
        out.push_back(r.getName());
    }
    return out;
}

} // namespace

// Fields are reached by index cast to ModuleField, so these checks pin the order: 0 is the name, 2
// the TCP port, 7 input 5, 8 output 1, and 13 the poll period.
TEST(ModuleRecord, CopiesAllFourteenFieldsAndStartsEmpty) {
    ModuleRecord a;
    for (int i = 0; i < kavrel::kModuleFieldCount; ++i) {
        EXPECT_EQ(a.getField(static_cast<kavrel::ModuleField>(i)), "");
        EXPECT_EQ(a.setField(static_cast<kavrel::ModuleField>(i), "f" + std::to_string(i)), 1);
    }
    ModuleRecord b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.getName(), "f0");
    EXPECT_EQ(b.getTcpPort(), "f2");
    EXPECT_EQ(b.getInputName(5), "f7");
    EXPECT_EQ(b.getOutputName(1), "f8");
    EXPECT_EQ(b.getPollPeriod(), "f13");
}

// A failed read resets the out record to a default one, which is why r holds a stale record before
// each call.
TEST(ModuleRegistry, LookupsOnAnEmptyListFindNothing) {
    ModuleRegistry registry;
    ModuleRecord r = named("stale");
    EXPECT_EQ(registry.getCount(), 0u);
    EXPECT_EQ(registry.find("A"), ModuleRegistry::kNotFound);
    EXPECT_EQ(registry.getAt(0, r), 0);
    EXPECT_EQ(r, ModuleRecord());
    r = named("stale");
    EXPECT_EQ(registry.getByName("A", r), 0);
    EXPECT_EQ(r, ModuleRecord());
}

// Names compare exactly, so a change of case or an added space makes a new name. The refused
// duplicate leaves port 2101 in place, and "Pump " stays fourth, at index 3.
TEST(ModuleRegistry, NamesMatchExactlyByteForByte) {
    ModuleRegistry registry;
    ASSERT_EQ(registry.add(named("Pump")), 1);
    EXPECT_EQ(registry.add(named("pump")), 1) << "case matters";
    EXPECT_EQ(registry.add(named(" Pump")), 1) << "no trimming";
    EXPECT_EQ(registry.add(named("Pump ")), 1);
    EXPECT_EQ(registry.add(named("Pump", "9999")), 0) << "duplicate refused";
    EXPECT_EQ(names(registry), (std::vector<std::string>{"Pump", "pump", " Pump", "Pump "}));

    ModuleRecord got;
    ASSERT_EQ(registry.getByName("Pump", got), 1);
    EXPECT_EQ(got.getTcpPort(), "2101");
    EXPECT_EQ(registry.find("Pump "), 3u);
}

TEST(ModuleRegistry, ReadsAreCopies) {
    ModuleRegistry registry;
    ModuleRecord r = named("A");
    registry.add(r);
    r.setName("changed outside");
    ModuleRecord got;
    registry.getAt(0, got);
    got.setName("changed copy");
    registry.getAt(0, got);
    EXPECT_EQ(got.getName(), "A");
}

// With fifty records held, add refuses new and duplicate names alike, the count stays 50, and
// index 50 is past the end.
TEST(ModuleRegistry, HoldsAtMostFiftyAndNameCheckComesFirst) {
    ModuleRegistry registry;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(registry.add(named("M" + std::to_string(i))), 1);
    }
    EXPECT_EQ(registry.add(named("new")), 0);
    EXPECT_EQ(registry.add(named("M7")), 0);
    EXPECT_EQ(registry.getCount(), 50u);
    EXPECT_EQ(registry.find("M49"), 49u);
    ModuleRecord r;
    EXPECT_EQ(registry.getAt(50, r), 0);
}

// Removing shifts later records down in order; an unknown name returns 0 and changes nothing.
TEST(ModuleRegistry, RemoveClosesTheGapAndKeepsOrder) {
    ModuleRegistry registry;
    for (const char* n : {"A", "B", "C"}) {
        registry.add(named(n));
    }
    EXPECT_EQ(registry.remove("Z"), 0);
    EXPECT_EQ(registry.getCount(), 3u);
    EXPECT_EQ(registry.remove("A"), 1);
    EXPECT_EQ(names(registry), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(registry.remove("C"), 1);
    EXPECT_EQ(registry.remove("B"), 1);
    EXPECT_EQ(registry.getCount(), 0u);
}

// replace finds the record by its old name and overwrites it in place, name and port included.
TEST(ModuleRegistry, ReplaceKeepsThePositionAndMayRename) {
    ModuleRegistry registry;
    for (const char* n : {"A", "B", "C"}) {
        registry.add(named(n));
    }
    EXPECT_EQ(registry.replace(named("X"), "nobody"), 0);
    EXPECT_EQ(names(registry), (std::vector<std::string>{"A", "B", "C"}));

    EXPECT_EQ(registry.replace(named("B2", "502"), "B"), 1);
    EXPECT_EQ(names(registry), (std::vector<std::string>{"A", "B2", "C"}));
    ModuleRecord got;
    registry.getAt(1, got);
    EXPECT_EQ(got.getTcpPort(), "502");
}

// With two records named A, lookup and remove both act on the lower index: port 1 first, then port
// 3 once that record is gone.
TEST(ModuleRegistry, SharedNamesResolveToTheLowerPosition) {
    // replace does not check the new name against the others.
    ModuleRegistry registry;
    registry.add(named("A", "1"));
    registry.add(named("B", "2"));
    ASSERT_EQ(registry.replace(named("A", "3"), "B"), 1);
    ModuleRecord got;
    registry.getByName("A", got);
    EXPECT_EQ(got.getTcpPort(), "1");
    EXPECT_EQ(registry.remove("A"), 1);
    registry.getByName("A", got);
    EXPECT_EQ(got.getTcpPort(), "3");
}

// The second A is refused, so the list is A, B. replace then turns B into an A with port 9, giving
// the two-record snapshot that restore must bring back after a remove, a replace and an add.
TEST(ModuleRegistry, RestoreUndoesEveryKindOfChange) {
    ModuleRegistry registry;
    for (const char* n : {"A", "B", "A"}) { // two records may share a name
        registry.add(named(n));
    }
    ASSERT_EQ(registry.replace(named("A", "9"), "B"), 1);
    const std::vector<ModuleRecord> before = registry.snapshot();
    ASSERT_EQ(before.size(), 2u);

    registry.remove("A");
    registry.replace(named("Z"), "A");
    registry.add(named("C"));
    registry.restore(before);
    EXPECT_EQ(registry.snapshot(), before);
    ModuleRecord got;
    ASSERT_EQ(registry.getAt(1, got), 1);
    EXPECT_EQ(got.getTcpPort(), "9");
    EXPECT_EQ(registry.getAt(2, got), 0);
    EXPECT_EQ(registry.add(named("C")), 1) << "the restored list takes new records";

    registry.restore({});
    EXPECT_EQ(registry.getCount(), 0u);
    EXPECT_EQ(registry.find("A"), ModuleRegistry::kNotFound);

    // Sixty records restore as the first kCapacity, in order; the rest are dropped.
    std::vector<ModuleRecord> tooMany;
    for (int i = 0; i < 60; ++i) {
        tooMany.push_back(named("M" + std::to_string(i)));
    }
    registry.restore(tooMany);
    EXPECT_EQ(registry.getCount(), ModuleRegistry::kCapacity);
    EXPECT_EQ(registry.find("M49"), 49u);
    EXPECT_EQ(registry.find("M50"), ModuleRegistry::kNotFound);
}

// Leading blanks and one sign are taken, and reading stops at the first non-digit. Text without
// leading digits gives 0, and values past the int range saturate at its limits.
TEST(DecimalValue, ReadsLikeTheCLibrary) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"2101", 2101},
        {"02101", 2101},
        {"  42", 42},
        {"+7", 7},
        {"-3", -3},
        {"12ab", 12},
        {"ab12", 0},
        {"", 0},
        {"0", 0},
        {"65536", 65536},
        {"99999999999999", 2147483647},
        {"-99999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kavrel::decimalValue(c.text), c.value) << '"' << c.text << '"';
    }
}
