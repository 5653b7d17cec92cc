#include <gtest/gtest.h>

#include "app/FileVersionInfo.h"

namespace telvari {
namespace {

TEST(FileVersionInfo, StringsComeFromTheBlockOfTheFirstTranslation) {
    TVersionResource resource;
    resource.Translations = {{0x0409, 0x04E4}, {0x0407, 0x04B0}};
    resource.StringBlocks["040904E4"] = {{"CompanyName", "Maker"},         {"FileVersion", "2.5.0.1"},
                                         {"LegalCopyright", "(C) Maker"},  {"Comments", std::string("note\0x", 6)},
                                         {"ProductName", "Product"}};
    resource.StringBlocks["040704B0"] = {{"FileVersion", "9.9"}, {"InternalName", "other"}};
    TFileVersionInfo info([&resource](const std::string& file) -> std::optional<TVersionResource> {
        if (file == "with") return resource;
        return std::nullopt;
    });
    info.SetExecutableFile("with");
    EXPECT_EQ(info.CountryCode, "040904E4");
    EXPECT_EQ(info.CompanyName, "Maker");
    EXPECT_EQ(info.FileVersion, "2.5.0.1");
    EXPECT_EQ(info.LegalCopyright, "(C) Maker");
    EXPECT_EQ(info.ProductName, "Product");
    EXPECT_EQ(info.Comments, "note");
    EXPECT_EQ(info.InternalName, "");

    // Another file without version data leaves nothing of the first behind.
    info.SetExecutableFile("without");
    EXPECT_EQ(info.ExecutableFile(), "without");
    for (const std::string* field : {&info.CompanyName, &info.FileVersion, &info.LegalCopyright, &info.ProductName,
                                     &info.Comments, &info.CountryCode})
        EXPECT_EQ(*field, "");
}

TEST(FileVersionInfo, TheProgramCarriesItsBuildVersion) {
    TFileVersionInfo info;
    info.SetExecutableFile(ProgramFileName());
    EXPECT_EQ(info.CountryCode, "040904E4");
    EXPECT_EQ(info.ProductName, "TELVARI");
    EXPECT_EQ(info.LegalCopyright, ProgramCopyright);
    EXPECT_FALSE(info.FileVersion.empty());
    EXPECT_EQ(info.ProductVersion, info.FileVersion);

    info.SetExecutableFile("/bin/true");
    EXPECT_EQ(info.FileVersion, "");
    info.SetExecutableFile("/nonexistent/telvari");
    EXPECT_EQ(info.FileVersion, "");
}

}  // namespace
}  // namespace telvari
