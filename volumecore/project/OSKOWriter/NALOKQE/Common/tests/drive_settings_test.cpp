// Drive settings from the settings property list, read again on every call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <platform/plist.h>

#include "NALOKQE/DriveSettings.h"
#include "NALOKQE/RvfsCtrlVolume.h"

namespace {

TEST(DriveSettings, ValuesAndDefaults)
{
    const std::string path = "/tmp/drive_settings_test_" + std::to_string(::getpid()) + ".plist";
    const char* before = std::getenv(platform::kSettingsPathVariable);
    const std::string saved = before ? before : "";
    ::setenv(platform::kSettingsPathVariable, path.c_str(), 1);
    struct Row {
        const char* dict; // nullptr: no file
        int refOP;
        bool zorv;
        bool secDelete;
    } const rows[] = {
        {nullptr, 0, false, false},
        {"<key>RefOP</key><integer>7</integer><key>ZorvRecMode</key><integer>1</integer>"
         "<key>SECDeleteMode</key><integer>1</integer>",
         7, true, true},
        {"<key>RefOP</key><string>7</string><key>ZorvRecMode</key><integer>0</integer>"
         "<key>SECDeleteMode</key><integer>2</integer>",
         0, false, false},
        {"<key>RefOP</key><integer>-3</integer><key>ZorvRecMode</key><integer>5</integer>"
         "<key>SECDeleteMode</key><integer>0</integer>",
         -3, true, false},
        {"<key>RefOP</key><integer>4294967297</integer><key>ZorvRecMode</key><true/>"
         "<key>SECDeleteMode</key><true/>",
         1, true, true},
        {"<key>ZorvRecMode</key><string>1</string><key>SECDeleteMode</key><string>1</string>", 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dict ? row.dict : "no file");
        std::remove(path.c_str());
        if (row.dict)
            std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" << row.dict
                                << "</dict></plist>";
        int refOP = 99;
        bool zorv = true;
        bool secDelete = true;
        EXPECT_EQ(GetRefOpFromPList(&refOP), 0);
        EXPECT_EQ(GeZorvModeFromPList(&zorv), 0);
        EXPECT_EQ(GetSECDeleteModeFromPList(&secDelete), 0);
        EXPECT_EQ(refOP, row.refOP);
        EXPECT_EQ(zorv, row.zorv);
        EXPECT_EQ(secDelete, row.secDelete);
        RvfsCtrlVolume control(L"/nowhere");
        control.reloadRefOP();
        EXPECT_EQ(RvfsCtrlVolume::m_refOP, row.refOP);
        EXPECT_EQ(RvfsCtrlVolume::readZorvMode(), row.zorv);
        EXPECT_EQ(RvfsCtrlVolume::readSECDeleteMode(), row.secDelete);
    }
    std::remove(path.c_str());
    RvfsCtrlVolume::resetProcessState();
    if (before)
        ::setenv(platform::kSettingsPathVariable, saved.c_str(), 1);
    else
        ::unsetenv(platform::kSettingsPathVariable);
}

} // namespace
