#include <gtest/gtest.h>

#include <string>

#include "app/SerialNumberingStore.h"
#include "core/ProgStatus.h"
#include "core/Settings.h"
#include "core/TempDir.h"

namespace telvari {
namespace {

// Without a project the programmer kind's section of the global settings holds
// the count: kept there, it is what the next session's programmer reads, and the
// file's other settings are as they were.
TEST(SerialNumberingStore, TheSettingsFileKeepsEachKindsCount) {
    const std::string others = "[ENVIRONMENT]\r\nLASTHARDWARE=MORVEX TPI\r\n[MORVEX TPI]\r\nSERIALNUMBER=900\r\n";
    const struct {
        const char* Name;
        const char* Before;  // none: no file, nor its folders, yet
        std::uint32_t LastGiven;
        std::string After;
        std::uint32_t Read;
    } cases[] = {
        {"first run", nullptr, 5, "[MORVEX ISP]\r\nSERIALNUMBER=5\r\n", 5},
        {"the kind's section missing", "", 5, others + "[MORVEX ISP]\r\nSERIALNUMBER=5\r\n", 5},
        {"a lower count", "[MORVEX ISP]\r\nSERIALNUMBER=4\r\nSERIALLOC=256\r\n", 5,
         others + "[MORVEX ISP]\r\nSERIALNUMBER=5\r\nSERIALLOC=256\r\n", 5},
        {"a higher count", "[MORVEX ISP]\r\nSERIALNUMBER=7\r\n", 5, others + "[MORVEX ISP]\r\nSERIALNUMBER=7\r\n", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        TISPSettings settings(dir.Path() / "config");
        const std::filesystem::path file = settings.RegistryFile(std::string(RegistryBaseKey) + "\\GLOBAL");
        if (c.Before) {
            std::filesystem::create_directories(file.parent_path());
            test::WriteBytes(file.string(), others + c.Before);
        }
        KeepSettingsSerialCount(file, "MORVEX ISP", c.LastGiven);
        EXPECT_EQ(test::ReadBytes(file.string()), c.After);
        settings.Load(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
        EXPECT_EQ(settings.GetCount("MORVEX ISP", "SERIALNUMBER", 0), c.Read);
        EXPECT_EQ(settings.GetCount("MORVEX TPI", "SERIALNUMBER", 0), c.Before ? 900u : 0u);
    }
}

}  // namespace
}  // namespace telvari
