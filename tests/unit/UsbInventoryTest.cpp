// Runs under umockdev-wrapper: libusb sees only the devices of the test bed.
#include "DevicePresence.h"
#include "TempDirectory.h"
#include "UsbDevices.h"

#include <gtest/gtest.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class UsbInventory : public ::testing::Test {
protected:
    void SetUp() override {
        const char* preload = std::getenv("LD_PRELOAD");
        ASSERT_TRUE(preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr)
            << "run under umockdev-wrapper";
        m_bed = umockdev_testbed_new();
    }
    void TearDown() override {
        if (m_bed != nullptr) {
            g_object_unref(m_bed);
        }
    }
    void attach(int deviceNumber, unsigned short vendorId, unsigned short productId) {
        GError* error = nullptr;
        const std::string device = umockdevUsbDevice(deviceNumber, vendorId, productId);
        ASSERT_TRUE(umockdev_testbed_add_from_string(m_bed, device.c_str(), &error))
            << (error != nullptr ? error->message : "");
    }

    UMockdevTestbed* m_bed = nullptr;
    TempDirectory m_temp;
};

TEST_F(UsbInventory, NoDeviceGivesAnEmptyInventoryAndALogHeadingOnly) {
    const std::string log = m_temp.file("connectedDevicesLibusb.txt");
    EXPECT_EQ("", takeUsbInventory(log));
    EXPECT_EQ("Device detected by libusb:\n", readFile(log));
}

TEST_F(UsbInventory, ListsEveryDeviceInLibusbOrderAndLogsThem) {
    attach(2, 0x1234, 0x00ab);
    attach(3, 0x0abc, 0x8123);
    attach(4, 0x0000, 0xffff);
    attach(5, 0x1234, 0x00ab);
    const std::string log = m_temp.file("connectedDevicesLibusb.txt");
    const std::string inventory = takeUsbInventory(log);

    // The inventory and the log agree entry by entry, in the same order.
    const std::vector<std::string> entries = inventoryEntries(inventory);
    ASSERT_EQ(4u, entries.size());
    std::vector<std::string> sorted;
    std::string expectedLog = "Device detected by libusb:\n";
    for (const std::string& entry : entries) {
        unsigned vendor = 0, product = 0;
        ASSERT_EQ(2, std::sscanf(entry.c_str(), "VID=%u&PID=%u", &vendor, &product)) << entry;
        expectedLog += deviceLogLine(static_cast<unsigned short>(vendor),
                                     static_cast<unsigned short>(product)) +
                       "\n";
        sorted.push_back(entry);
    }
    EXPECT_EQ(expectedLog, readFile(log));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((std::vector<std::string>{"VID=0&PID=65535", "VID=2748&PID=33059", "VID=4660&PID=171",
                                        "VID=4660&PID=171"}),
              sorted);
    EXPECT_NE(std::string::npos, readFile(log).find("VID=0x0000 PID=0xffff\n"));
    EXPECT_NE(std::string::npos, readFile(log).find("VID=0x0abc PID=0x8123\n"));
}

TEST_F(UsbInventory, WithoutALogPathNothingIsWritten) {
    attach(2, 0x1234, 0x00ab);
    EXPECT_EQ("VID=4660&PID=171", takeUsbInventory(""));
}

TEST_F(UsbInventory, EachInventoryRewritesTheLog) {
    const std::string log = m_temp.file("connectedDevicesLibusb.txt");
    writeFile(log, "an older and much longer log than the next one\nline\nline\n");
    attach(2, 0x1234, 0x00ab);
    takeUsbInventory(log);
    EXPECT_EQ("Device detected by libusb:\nVID=0x1234 PID=0x00ab\n", readFile(log));
}

TEST_F(UsbInventory, NeverWritesThroughASymbolicLink) {
    const std::string victim = m_temp.file("victim");
    writeFile(victim, "keep me");
    const std::string log = m_temp.file("connectedDevicesLibusb.txt");
    ASSERT_EQ(0, ::symlink(victim.c_str(), log.c_str()));
    attach(2, 0x1234, 0x00ab);
    EXPECT_EQ("VID=4660&PID=171", takeUsbInventory(log));
    EXPECT_EQ("keep me", readFile(victim));
}

TEST_F(UsbInventory, AnUnwritableLogLeavesTheInventoryAlone) {
    attach(2, 0x1234, 0x00ab);
    EXPECT_EQ("VID=4660&PID=171", takeUsbInventory(m_temp.file("missing/dir/log.txt")));
}

}  // namespace
