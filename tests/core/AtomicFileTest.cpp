#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "core/FileLoader.h"
#include "core/Settings.h"

using namespace telvari;
using telvari::test::ReadBytes;
using telvari::test::TempDir;
using telvari::test::WriteBytes;

namespace fs = std::filesystem;

// What the save asks of the kernel, recorded while a test listens: the order of
// flushes and renames, and the mode of every file it writes to, at that moment.
namespace {

struct TCallLog {
    bool Listening = false;
    std::vector<std::string> Calls;
    std::vector<mode_t> WrittenModes;
};

TCallLog& CallLog() {
    static TCallLog log;
    return log;
}

template <typename T>
T Next(const char* name) {
    return reinterpret_cast<T>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    struct stat info{};
    if (CallLog().Listening && ::fstat(fd, &info) == 0)
        CallLog().Calls.push_back(S_ISDIR(info.st_mode) ? "flush folder" : "flush file");
    return real(fd);
}

extern "C" int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) {
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    if (CallLog().Listening) CallLog().Calls.push_back("rename");
    return real(oldFolder, oldName, newFolder, newName);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    struct stat info{};
    if (CallLog().Listening && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        CallLog().WrittenModes.push_back(info.st_mode & 07777);
    return real(fd, data, size);
}

namespace {

constexpr TTemporaryFile BothKinds[] = {TTemporaryFile::Unnamed, TTemporaryFile::Named};

const char* KindName(TTemporaryFile kind) { return kind == TTemporaryFile::Unnamed ? "unnamed" : "named"; }

std::vector<std::string> EntriesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FailureMessage(const std::string& path, std::string_view contents,
                           TTemporaryFile kind = TTemporaryFile::Unnamed) {
    try {
        WriteFileAtomically(path, contents, kind);
    } catch (const EISPException& e) {
        return e.Message();
    }
    return "no exception";
}

mode_t ModeOf(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool FileSystemHasUnnamedFiles(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Runs a save in a child process that the kernel kills half-way through its
// write, as a crash or a power switch would stop it.
void SaveKilledHalfway(const std::string& path, TTemporaryFile kind) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        try {
            WriteFileAtomically(path, std::string(100000, 'x'), kind);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save ran to its end";
}

}  // namespace

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions) {
    for (const TTemporaryFile kind : BothKinds) {
        SCOPED_TRACE(KindName(kind));
        TempDir dir;
        const std::string path = dir.File("image.hex");
        WriteBytes(path, "old contents that are longer");
        ::chmod(path.c_str(), 0640);

        WriteFileAtomically(path, std::string("new\0data", 8), kind);

        EXPECT_EQ(ReadBytes(path), std::string("new\0data", 8));
        EXPECT_EQ(ModeOf(path), 0640u);
        EXPECT_EQ(EntriesIn(dir.Path()), std::vector<std::string>{"image.hex"}) << "no temporary file is left behind";
    }
}

// The contents reach the disk before the rename and the rename before the save
// ends; the temporary is never readable by more users than the file it replaces,
// and a new file is private until it is whole.
TEST(AtomicFile, FlushesAroundTheRenameAndKeepsTheTemporaryPrivate) {
    struct TCase {
        const char* Name;
        int OldMode;  // -1: no file yet
        mode_t Mask;
        std::vector<mode_t> ModesWhileWriting;
        mode_t FinalMode;
    } cases[] = {
        {"private settings file", 0600, 022, {0600}, 0600},
        {"new file", -1, 022, {0600}, 0644},
        {"new file under a strict mask", -1, 077, {0600}, 0600},
    };
    for (const TTemporaryFile kind : BothKinds) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(KindName(kind)) + ", " + c.Name);
            TempDir dir;
            const std::string path = dir.File("GLOBAL.ini");
            if (c.OldMode >= 0) {
                WriteBytes(path, "[A]\r\nB=1\r\n");
                ::chmod(path.c_str(), static_cast<mode_t>(c.OldMode));
            }
            const mode_t savedMask = ::umask(c.Mask);
            CallLog() = TCallLog{true, {}, {}};
            WriteFileAtomically(path, "[A]\r\nB=2\r\n", kind);
            CallLog().Listening = false;
            ::umask(savedMask);

            EXPECT_EQ(CallLog().Calls, (std::vector<std::string>{"flush file", "rename", "flush folder"}));
            EXPECT_EQ(CallLog().WrittenModes, c.ModesWhileWriting);
            EXPECT_EQ(ModeOf(path), c.FinalMode);
            EXPECT_EQ(ReadBytes(path), "[A]\r\nB=2\r\n");
        }
    }
}

// A save through a link replaces the file it names and keeps the link.
TEST(AtomicFile, SavesThroughSymbolicLinks) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Links;  // link, what it names
        std::string Saved;                                        // the name the save is given
        std::string Target;                                       // the file that must change
        bool TargetExists;
    } cases[] = {
        {"absolute link into another folder", {{"link.hex", "@/real/flash.hex"}}, "link.hex", "real/flash.hex", true},
        {"relative link", {{"link.hex", "real/flash.hex"}}, "link.hex", "real/flash.hex", true},
        {"chain of two links", {{"first.hex", "second.hex"}, {"second.hex", "real/flash.hex"}}, "first.hex",
         "real/flash.hex", true},
        {"link to a file not made yet", {{"link.hex", "real/new.hex"}}, "link.hex", "real/new.hex", false},
    };
    for (const TTemporaryFile kind : BothKinds) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(KindName(kind)) + ", " + c.Name);
            TempDir dir;
            fs::create_directory(dir.Path() / "real");
            if (c.TargetExists) WriteBytes(dir.File(c.Target), "old");
            for (const auto& [link, names] : c.Links) {
                const fs::path to = names.front() == '@' ? dir.Path() / names.substr(2) : fs::path(names);
                fs::create_symlink(to, dir.Path() / link);
            }

            WriteFileAtomically(dir.File(c.Saved), "new", kind);

            EXPECT_EQ(ReadBytes(dir.File(c.Target)), "new");
            for (const auto& link : c.Links) EXPECT_TRUE(fs::is_symlink(dir.Path() / link.first)) << link.first;
            EXPECT_EQ(EntriesIn(dir.Path() / "real"), std::vector<std::string>{fs::path(c.Target).filename().string()});
        }
    }
}

// The file's own permission decides, not the folder's: a file this user may not
// write keeps its contents, and the save says why.
TEST(AtomicFile, RefusesAFileTheUserMayNotWrite) {
    TempDir dir;
    const std::string path = dir.File("flash.hex");
    WriteBytes(path, "old");
    ::chmod(path.c_str(), 0444);
    // Root may write any file: the save runs as another user that owns the folder
    // and the file, as an ordinary user does with a file of its own.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.Path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        if (::setegid(65534) != 0 || ::seteuid(65534) != 0) GTEST_SKIP() << "cannot give up root here";
    }
    const std::string message = FailureMessage(path, "new");
    const std::string named = FailureMessage(path, "new", TTemporaryFile::Named);
    if (root && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();

    EXPECT_EQ(message, "Cannot create file \"" + path + "\". Permission denied");
    EXPECT_EQ(named, message);
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), std::vector<std::string>{"flash.hex"});
}

// The temporary name must not grow with the target's: a name of 250 characters
// is legal and saves.
TEST(AtomicFile, LongestNamesSave) {
    for (const TTemporaryFile kind : BothKinds) {
        SCOPED_TRACE(KindName(kind));
        TempDir dir;
        const std::string path = dir.File(std::string(246, 'n') + ".hex");
        WriteFileAtomically(path, "first", kind);
        WriteFileAtomically(path, "second", kind);
        EXPECT_EQ(ReadBytes(path), "second");
        EXPECT_EQ(EntriesIn(dir.Path()).size(), 1u);
    }
}

TEST(AtomicFile, ReadOnlyFolderRaisesWithThePathAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("GLOBAL.ini");
    WriteBytes(path, "[A]\r\nB=1\r\n");
    {
        telvari::test::ReadOnlyFolder readOnly(dir.Path());
        if (!readOnly.Effective()) GTEST_SKIP() << "this user writes to read-only folders";
        for (const TTemporaryFile kind : BothKinds) {
            const std::string message = FailureMessage(path, "[A]\r\nB=2\r\n", kind);
            EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        }
    }
    EXPECT_EQ(ReadBytes(path), "[A]\r\nB=1\r\n");
    EXPECT_EQ(EntriesIn(dir.Path()).size(), 1u);
}

TEST(AtomicFile, WriteThatStopsHalfwayKeepsTheOldFileAndLeavesNoTemporary) {
    for (const TTemporaryFile kind : BothKinds) {
        SCOPED_TRACE(KindName(kind));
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
        const std::string message = FailureMessage(path, std::string(100000, 'x'), kind);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_EQ(EntriesIn(dir.Path()).size(), 1u);
    }
}

// A save killed half-way leaves the old file whole. Its named temporary is
// removed by the next save in that folder, while one that a running save holds
// stays; an unnamed one never shows up at all.
TEST(AtomicFile, SaveKilledHalfwayLeavesNothingForLong) {
    {
        SCOPED_TRACE("named");
        TempDir dir;
        const std::string path = dir.File("flash.bin");
        WriteBytes(path, "old");
        SaveKilledHalfway(path, TTemporaryFile::Named);
        EXPECT_EQ(ReadBytes(path), "old");
        const std::vector<std::string> afterKill = EntriesIn(dir.Path());
        ASSERT_EQ(afterKill.size(), 2u) << "the killed save left its temporary";

        const std::string busy = dir.File(std::string(TemporaryFilePrefix) + "Busy01");
        WriteBytes(busy, "another save");
        const int held = ::open(busy.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        WriteBytes(dir.File(".telvari-notes.txt"), "the operator's own");

        WriteFileAtomically(dir.File("other.hex"), "new", TTemporaryFile::Named);
        ::close(held);
        EXPECT_EQ(EntriesIn(dir.Path()), (std::vector<std::string>{".telvari-Busy01", ".telvari-notes.txt",
                                                                   "flash.bin", "other.hex"}));
    }
    {
        SCOPED_TRACE("unnamed");
        TempDir dir;
        if (!FileSystemHasUnnamedFiles(dir.Path())) GTEST_SKIP() << "this file system has no unnamed files";
        const std::string path = dir.File("flash.bin");
        WriteBytes(path, "old");
        SaveKilledHalfway(path, TTemporaryFile::Unnamed);
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_EQ(EntriesIn(dir.Path()), std::vector<std::string>{"flash.bin"});
    }
}

TEST(AtomicFile, MissingFolderRaisesWithThePath) {
    TempDir dir;
    const std::string path = dir.File("no/such/folder/x.hex");
    EXPECT_NE(FailureMessage(path, "x").find(path), std::string::npos);
}

namespace {

struct stat LinkInfo(const std::string& path) {
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info;
}

// Every way the program replaces a file, given the path the operator chose or
// the settings file's own; each gives "" on success or what it reports.
struct TSaveRoute {
    const char* Name;
    std::function<std::string(const TempDir&, const std::string&)> Save;
};

std::string Reported(const std::function<void()>& save) {
    try {
        save();
    } catch (const EISPException& e) {
        return e.Message();
    }
    return "";
}

const std::string GlobalKey = std::string(RegistryBaseKey) + "\\GLOBAL";

std::vector<TSaveRoute> SaveRoutes() {
    const auto imageSave = [](int format) {
        return [format](const TempDir&, const std::string& path) {
            THexList image;
            image.SetSize(16);
            image.SetValue(3, 0x42);
            return TFileLoader::SaveToFile(path, image, format) == 0 ? std::string() : "result 1";
        };
    };
    return {
        {"object file", imageSave(sfIntelHex)},
        {"binary file", imageSave(sfBinary)},
        {"global settings",
         [](const TempDir& dir, const std::string&) {
             TISPSettings settings(dir.Path());
             settings.SetValue("ENVIRONMENT", "LASTDEVICE", std::string("ATtiny85"), 1);
             return Reported([&] { settings.Save(GlobalKey, false, 1); });
         }},
        {"project file",
         [](const TempDir&, const std::string& path) {
             TISPSettings settings("/nonexistent");
             settings.SetValue("CONFIG", "DEVICE", std::string("ATtiny85"), 0);
             return Reported([&] { settings.Save(path, true, 0); });
         }},
        {"status list and combined hex file", [](const TempDir&, const std::string& path) {
             return Reported([&] { WriteFileAtomically(path, "Flash: File Saved\r\n"); });
         }},
    };
}

}  // namespace

// A save whose target is a device, a FIFO or a link to one would put a regular
// file in its place (as root: replace /dev/null for every program). Every kind of
// save refuses it before it writes anything and leaves the target as it was; a
// regular file, also behind a link, saves as before. The device is a node of the
// test's own folder, so that a save that wrongly replaces it harms nothing else;
// only root can make one.
TEST(AtomicFile, EverySaveRefusesATargetThatIsNoRegularFile) {
    enum class TTarget { Regular, LinkToRegular, Fifo, LinkToFifo, LinkToDevice };
    const struct {
        const char* Name;
        TTarget Target;
    } targets[] = {
        {"regular file", TTarget::Regular},         {"link to a regular file", TTarget::LinkToRegular},
        {"FIFO", TTarget::Fifo},                    {"link to a FIFO", TTarget::LinkToFifo},
        {"link to a device", TTarget::LinkToDevice},
    };
    for (const TSaveRoute& route : SaveRoutes()) {
        for (const auto& t : targets) {
            SCOPED_TRACE(std::string(route.Name) + " onto a " + t.Name);
            TempDir dir;
            const TISPSettings layout(dir.Path());
            const bool global = std::string(route.Name) == "global settings";
            const std::string path = global ? layout.RegistryFile(GlobalKey).string() : dir.File("target");
            const fs::path folder = fs::path(path).parent_path();
            fs::create_directories(folder);
            const std::string other = (folder / "other").string();
            switch (t.Target) {
                case TTarget::Regular:
                    WriteBytes(path, "old");
                    break;
                case TTarget::LinkToRegular:
                    WriteBytes(other, "old");
                    fs::create_symlink("other", path);
                    break;
                case TTarget::Fifo:
                    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                    break;
                case TTarget::LinkToFifo:
                    ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
                    fs::create_symlink("other", path);
                    break;
                case TTarget::LinkToDevice:
                    // The node of /dev/null, made here.
                    if (::mknod(other.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) continue;
                    fs::create_symlink("other", path);
                    break;
            }
            const std::vector<std::string> before = EntriesIn(folder);

            const std::string reported = route.Save(dir, path);

            EXPECT_EQ(EntriesIn(folder), before) << "no file added, none left behind";
            switch (t.Target) {
                case TTarget::Regular:
                case TTarget::LinkToRegular:
                    EXPECT_EQ(reported, "");
                    EXPECT_NE(ReadBytes(path), "old");
                    EXPECT_EQ(fs::is_symlink(path), t.Target == TTarget::LinkToRegular);
                    break;
                case TTarget::Fifo:
                    EXPECT_TRUE(S_ISFIFO(LinkInfo(path).st_mode));
                    break;
                case TTarget::LinkToFifo:
                    EXPECT_TRUE(fs::is_symlink(path));
                    EXPECT_TRUE(S_ISFIFO(LinkInfo(other).st_mode));
                    break;
                case TTarget::LinkToDevice:
                    EXPECT_TRUE(fs::is_symlink(path));
                    EXPECT_TRUE(S_ISCHR(LinkInfo(other).st_mode));
                    break;
            }
            if (t.Target == TTarget::Regular || t.Target == TTarget::LinkToRegular) continue;
            const bool raises = route.Name != std::string("object file") && route.Name != std::string("binary file");
            EXPECT_EQ(reported, raises ? "Cannot create file \"" + path + "\". It is not a regular file" : "result 1");
        }
    }
}

// A save replaces the file with a new one, which would otherwise belong to the
// saver: root saving a user's settings would take them from the user. The owner
// stays where the saver may set it, the group where the saver belongs to it.
TEST(AtomicFile, ReplacedFileKeepsItsOwnerAndGroup) {
    TempDir dir;
    const std::string path = dir.File("GLOBAL.ini");
    const auto ownerOf = [&] {
        struct stat info{};
        ::stat(path.c_str(), &info);
        return std::pair<uid_t, gid_t>(info.st_uid, info.st_gid);
    };
    if (::geteuid() == 0) {
        {
            SCOPED_TRACE("saved by root");
            WriteBytes(path, "old");
            ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);
            ::chmod(path.c_str(), 0640);
            WriteFileAtomically(path, "new");
            EXPECT_EQ(ownerOf(), (std::pair<uid_t, gid_t>(1234, 4321)));
            EXPECT_EQ(ModeOf(path), 0640u);
        }
        SCOPED_TRACE("saved by a user in the file's group who does not own it");
        WriteBytes(path, "old");
        ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);
        ::chmod(path.c_str(), 0666);
        ::chmod(dir.Path().c_str(), 0777);
        gid_t savedGroups[64];
        const int savedCount = ::getgroups(64, savedGroups);
        const gid_t member = 4321;
        ASSERT_GE(savedCount, 0);
        if (::setgroups(1, &member) != 0 || ::setegid(65534) != 0 || ::seteuid(65534) != 0)
            GTEST_SKIP() << "cannot take another user's identity here";
        const std::string message = FailureMessage(path, "new");
        if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(static_cast<size_t>(savedCount), savedGroups) != 0)
            std::abort();
        EXPECT_EQ(message, "no exception");
        EXPECT_EQ(ownerOf(), (std::pair<uid_t, gid_t>(65534, 4321)));
        EXPECT_EQ(ModeOf(path), 0666u);
        return;
    }
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    const gid_t* second = std::find_if(groups, groups + std::max(count, 0), [](gid_t g) { return g != ::getegid(); });
    if (second == groups + std::max(count, 0)) GTEST_SKIP() << "this user belongs to one group only";
    WriteBytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), *second), 0);
    WriteFileAtomically(path, "new");
    EXPECT_EQ(ownerOf().second, *second);
}
