#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/Exceptions.h"

using namespace telvari;
using telvari::test::ReadBytes;
using telvari::test::TempDir;
using telvari::test::WriteBytes;

namespace {

std::size_t EntriesIn(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

std::string FailureMessage(const std::string& path, std::string_view contents) {
    try {
        WriteFileAtomically(path, contents);
    } catch (const EISPException& e) {
        return e.Message();
    }
    return "no exception";
}

}  // namespace

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.File("image.hex");
    WriteBytes(path, "old contents that are longer");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    WriteFileAtomically(path, std::string("new\0data", 8));

    EXPECT_EQ(ReadBytes(path), std::string("new\0data", 8));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFile, ReadOnlyFolderRaisesWithThePathAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("GLOBAL.ini");
    WriteBytes(path, "[A]\r\nB=1\r\n");
    {
        telvari::test::ReadOnlyFolder readOnly(dir.Path());
        if (!readOnly.Effective()) GTEST_SKIP() << "this user writes to read-only folders";
        const std::string message = FailureMessage(path, "[A]\r\nB=2\r\n");
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
    }
    EXPECT_EQ(ReadBytes(path), "[A]\r\nB=1\r\n");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFile, WriteThatStopsHalfwayKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.File("flash.bin");
    WriteBytes(path, "old");

    // A file size limit makes the write fail part of the way, as a full disk does.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = FailureMessage(path, std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFile, MissingFolderRaisesWithThePath) {
    TempDir dir;
    const std::string path = dir.File("no/such/folder/x.hex");
    EXPECT_NE(FailureMessage(path, "x").find(path), std::string::npos);
}
