#include "DevicePresence.h"

#include <gtest/gtest.h>

namespace {

struct PresenceCase {
    const char* name;
    const char* mouseList;
    const char* inventory;
    int expected;
};

// Vendor 0x1234 product 0x00ab, then vendor 0x0abc product 0x8123.
const char* const TWO_DEVICES = "VID=4660&PID=171VID=2748&PID=33059";

const PresenceCase PRESENCE_CASES[] = {
    {"empty list", "", TWO_DEVICES, MOUSE_LIST_UNAVAILABLE},
    {"empty list, no device", "", "", MOUSE_LIST_UNAVAILABLE},
    {"single line feed", "\n", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"exact entry", "VID=4660&PID=171", "VID=4660&PID=171", MOUSE_CONNECTED},
    {"second entry of two", "VID=2748&PID=33059", TWO_DEVICES, MOUSE_CONNECTED},
    {"second token matches", "VID=1&PID=2#VID=2748&PID=33059", TWO_DEVICES, MOUSE_CONNECTED},
    {"nothing attached", "VID=4660&PID=171", "", MOUSE_NOT_FOUND},
    {"other device attached", "VID=1&PID=2", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"trailing line feed", "VID=4660&PID=171\n", TWO_DEVICES, MOUSE_CONNECTED},
    {"CR LF lines", "VID=1&PID=2\r\n#VID=4660&PID=171\r\n", TWO_DEVICES, MOUSE_CONNECTED},
    {"blanks and tabs", " \tVID=4660&PID=171 ", TWO_DEVICES, MOUSE_CONNECTED},
    {"letter case counts", "vid=4660&pid=171", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"only #", "#", "", MOUSE_NOT_FOUND},
    {"only ##", "##", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"leading #", "#VID=1&PID=2", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"inner ##", "VID=1&PID=2##VID=3&PID=4", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"blank token", "VID=1&PID=2# #VID=3&PID=4", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"trailing #", "VID=4660&PID=171#", "VID=4660&PID=171", MOUSE_CONNECTED},
    {"trailing ##", "VID=4660&PID=171##", "VID=4660&PID=171", MOUSE_CONNECTED},
    {"front of a product", "VID=4660&PID=17", "VID=4660&PID=171", MOUSE_NOT_FOUND},
    {"front of a vendor", "VID=466", "VID=4660&PID=171", MOUSE_NOT_FOUND},
    {"tail of an entry", "&PID=171", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"across two entries", "171VID=2748", TWO_DEVICES, MOUSE_NOT_FOUND},
    {"two entries as one token", TWO_DEVICES, TWO_DEVICES, MOUSE_NOT_FOUND},
    {"two identical devices", "VID=4660&PID=171", "VID=4660&PID=171VID=4660&PID=171",
     MOUSE_CONNECTED},
    {"vendor 0 product 65535", "VID=0&PID=65535", "VID=0&PID=65535", MOUSE_CONNECTED},
};

class PresenceDecision : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(PresenceDecision, FollowsTheListAndTheInventory) {
    const PresenceCase& c = GetParam();
    EXPECT_EQ(c.expected, decideMouseConnection(c.mouseList, c.inventory))
        << "list \"" << c.mouseList << "\", inventory \"" << c.inventory << "\"";
}

INSTANTIATE_TEST_SUITE_P(Cases, PresenceDecision, ::testing::ValuesIn(PRESENCE_CASES),
                         [](const ::testing::TestParamInfo<PresenceCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(InventoryFormat, EntriesAndLogLinesForEdgeIdentifiers) {
    EXPECT_EQ("VID=4660&PID=171", inventoryEntry(0x1234, 0x00ab));
    EXPECT_EQ("VID=0&PID=65535", inventoryEntry(0, 0xffff));
    EXPECT_EQ("VID=0x1234 PID=0x00ab", deviceLogLine(0x1234, 0x00ab));
    EXPECT_EQ("VID=0x0abc PID=0x8123", deviceLogLine(0x0abc, 0x8123));
    EXPECT_EQ("VID=0x0000 PID=0xffff", deviceLogLine(0, 0xffff));
}

TEST(InventoryFormat, InventorySplitsBackIntoItsEntries) {
    const std::vector<std::string> entries = inventoryEntries(TWO_DEVICES);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("VID=4660&PID=171", entries[0]);
    EXPECT_EQ("VID=2748&PID=33059", entries[1]);
    EXPECT_TRUE(inventoryEntries("").empty());
}

// Only a token the inventory could hold can ever match a device.
TEST(InventoryFormat, ListTokensThatAreInventoryEntries) {
    const struct {
        const char* token;
        bool entry;
    } cases[] = {
        {"VID=49319&PID=3345", true},
        {"VID=0&PID=65535", true},
        {"VID=65536&PID=1", false},
        {"VID=049319&PID=3345", false},
        {"VID=0xC0A7&PID=3345", false},
        {"VID=+1&PID=2", false},
        {"VID= 1&PID=2", false},
        {"VID=1&PID=", false},
        {"VID=1", false},
        {"<html>maintenance</html>", false},
        {"vid=1&pid=2", false},
        {"VID=1&PID=2&PID=3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.entry, isInventoryEntry(c.token)) << c.token;
    }
}

}  // namespace
