// Drive settings from the settings property list, read again on every call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <platform/plist.h>

#include "NALOKQE/DriveSettings.h"
#include "NALOKQE/RvfsCtrlVolume.h"
#include "NALOKQE/VolumeSettings.h"

namespace {

// Each row writes a settings property list, or none, to a file named after the process id, and an
// environment variable points the library to it. The three settings are then read by two routes,
// the plain functions and RvfsCtrlVolume, and both must agree with the row. Log lines are
// collected through a callback to check how refused values are reported. The variable and the
// callback are process-wide, so both are put back at the end.
TEST(DriveSettings, ValuesAndDefaults)
{
    const std::string path = "/tmp/drive_settings_test_" + std::to_string(::getpid()) + ".plist";
    const char* before = std::getenv(platform::kSettingsPathVariable);
    // The value is copied because a later setenv may invalidate the pointer from getenv;
    // afterwards the pointer serves only to tell whether the variable was set.
    const std::string saved = before ? before : "";
    ::setenv(platform::kSettingsPathVariable, path.c_str(), 1);
    std::vector<std::string> lines;
    OSKOLogger::setLoggerCallBack([&lines](std::string line) { lines.push_back(std::move(line)); });
    struct Row {
        const char* dict; // nullptr: no file
        // An integer too wide for the setting keeps its low 32 bits: 4294967297 is 2^32 + 1 and
        // reads as 1. A real out of range gives the default 0 instead.
        int refOP;
        // Any non-zero number counts as true here, as the rows with 5 and 2 show.
        bool zorv;
        // Unlike the setting above, only 1 or a true element turns this on; the row with 2 reads
        // as false.
        bool secDelete;
        const char* logged = ""; // what each of the six reads logs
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
        // Reals count with a whole value in the setting's range.
        {"<key>RefOP</key><real>3.0</real><key>ZorvRecMode</key><real>2</real>"
         "<key>SECDeleteMode</key><real>1</real>",
         3, true, true},
        {"<key>RefOP</key><real>-2147483648</real><key>ZorvRecMode</key><real>0.0</real>"
         "<key>SECDeleteMode</key><real>1e0</real>",
         -2147483647 - 1, false, true},
        {"<key>RefOP</key><real>3.5</real>", 0, false, false, "RefOP in * the real 3.5 is no whole number; the default 0"},
        {"<key>SECDeleteMode</key><real>1.5</real>", 0, false, false,
         "SECDeleteMode in * the real 1.5 is no whole number; the default false"},
        {"<key>RefOP</key><real>2147483648</real>", 0, false, false,
         "RefOP in * the real 2147483648 is out of the setting's range; the default 0"},
        {"<key>ZorvRecMode</key><real>1e19</real>", 0, false, false,
         "ZorvRecMode in * the real 1e+19 is out of the setting's range; the default false"},
        {"<key>RefOP</key><real>x</real><key>SECDeleteMode</key><real></real>", 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dict ? row.dict : "no file");
        // Without this, the file of the preceding row would still be there for a row that is meant
        // to have none.
        std::remove(path.c_str());
        if (row.dict)
            std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" << row.dict
                                << "</dict></plist>";
        lines.clear();
        // The starting values differ from the defaults 0 and false, so a read that leaves its
        // output untouched fails the check.
        int refOP = 99;
        bool zorv = true;
        bool secDelete = true;
        EXPECT_EQ(GetRefOpFromPList(&refOP), 0);
        EXPECT_EQ(GeZorvModeFromPList(&zorv), 0);
        EXPECT_EQ(GetSECDeleteModeFromPList(&secDelete), 0);
        EXPECT_EQ(refOP, row.refOP);
        EXPECT_EQ(zorv, row.zorv);
        EXPECT_EQ(secDelete, row.secDelete);
        // The path leads to no disc: the reloaded value is kept with the settings for that path,
        // and the next line looks it up there.
        RvfsCtrlVolume control(L"/nowhere");
        control.reloadRefOP();
        EXPECT_EQ(VolumeSettings::of(L"/nowhere").refOP, row.refOP);
        EXPECT_EQ(RvfsCtrlVolume::readZorvMode(), row.zorv);
        EXPECT_EQ(RvfsCtrlVolume::readSECDeleteMode(), row.secDelete);
        // The file is read again by each call: a refused real is logged by each read of its key.
        const std::string expected = row.logged;
        // The star marks where the file path belongs. "RefOP in * the real 3.5 ..." becomes "RefOP
        // in ", the path, ": " and the text from star + 2 on, which skips the star and its space,
        // then " stands".
        const std::size_t star = expected.find('*');
        const std::string said = star == std::string::npos
                                     ? std::string("the real ")
                                     : expected.substr(0, star) + path + ": " + expected.substr(star + 2) + " stands";
        std::size_t saidLines = 0;
        for (const std::string& line : lines)
            saidLines += line.find(said) != std::string::npos;
        // Two lines are expected because the key is read once by each route. Rows without an
        // expected text must not log any line containing "the real ".
        EXPECT_EQ(saidLines, expected.empty() ? 0u : 2u);
    }
    // The callback holds a reference to the local vector, so it has to be removed before the
    // vector goes out of scope.
    OSKOLogger::setLoggerCallBack(nullptr);
    std::remove(path.c_str());
    RvfsCtrlVolume::resetProcessState();
    if (before)
        ::setenv(platform::kSettingsPathVariable, saved.c_str(), 1);
    else
        ::unsetenv(platform::kSettingsPathVariable);
}

} // namespace
