#include <gtest/gtest.h>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ISPProgrammer.h"

namespace telvari {
namespace {

class TKindA final : public TISPProgrammer {
public:
    TKindA() { HasInformation = true; }
};

class HardwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHardwareRegistry();
        auto plain = [] { return std::make_unique<TKindA>(); };
        RegisterHardware("MORVEX ISP", 4, plain, true);
        RegisterHardware("MORVEX UPDI", 256, plain, true);
        RegisterHardware("Morvex Tpi", 1024, plain, true);
        RegisterHardware("MORVEX JTAG", 1, plain, true);
        RegisterHardware("UPDATER", 8,
                         [] {
                             auto p = std::make_unique<TKindA>();
                             p->SetHasInformation(false);
                             return p;
                         },
                         false);
    }
    void TearDown() override { ResetHardwareRegistry(); }
};

TEST_F(HardwareTest, NamesAreFoundWithoutCaseAndTheLastMatchWins) {
    const struct {
        const char* name;
        int index;
    } cases[] = {{"morvex jtag", 3}, {"MORVEX TPI", 2}, {"UPDATER", 4}, {"MORVEX", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(IndexOfHardware(c.name), c.index) << c.name;
    RegisterHardware("morvex isp", 2, [] { return std::make_unique<TKindA>(); }, false);
    EXPECT_EQ(IndexOfHardware("MORVEX ISP"), 5);
    EXPECT_EQ(GetHardware(5).Name, "MORVEX ISP");
}

TEST_F(HardwareTest, ValidNamesStayAndOthersFallBackToTheFirstKind) {
    const struct {
        const char* name;
        const char* valid;
    } cases[] = {{"", "MORVEX ISP"},
                 {"MORVEX PDI", "MORVEX ISP"},
                 {"morvex tpi", "morvex tpi"},
                 {"UPDATER", "UPDATER"}};
    for (const auto& c : cases) EXPECT_EQ(ValidHardwareName(c.name), c.valid) << c.name;
    ResetHardwareRegistry();
    EXPECT_EQ(ValidHardwareName("MORVEX ISP"), "");
}

TEST_F(HardwareTest, BadIndexesAndUnknownNamesRaiseTheInternalError) {
    for (int index : {5, -1, 100}) {
        try {
            GetHardware(index);
            ADD_FAILURE() << index;
        } catch (const EISPException& e) {
            EXPECT_EQ(e.Message(), "Internal error: Invalid Hardware Select");
            EXPECT_EQ(e.Detail, "");
            EXPECT_EQ(e.Hint, "");
        }
    }
    EXPECT_THROW(GetHardwareByName("MORVEX PDI"), EISPException);
    EXPECT_THROW(CreateHardware(7), EISPException);
    EXPECT_THROW(HardwareId(-1), EISPException);
    TKindA stray;
    stray.SetHardwareName("MORVEX PDI");
    EXPECT_THROW(stray.GetHardwareId(), EISPException);
}

TEST_F(HardwareTest, VisibleKindsInRegistrationOrderAndHiddenOnesCanBeCreated) {
    EXPECT_EQ(VisibleHardwareNames(),
              (std::vector<std::string>{"MORVEX ISP", "MORVEX UPDI", "MORVEX TPI", "MORVEX JTAG"}));
    auto updater = CreateHardware(IndexOfHardware("updater"));
    EXPECT_EQ(updater->HardwareName, "UPDATER");
    EXPECT_FALSE(updater->HasInformation);
    EXPECT_EQ(updater->GetHardwareId(), 8);
    auto tpi = CreateHardware(2);
    EXPECT_EQ(tpi->HardwareName, "MORVEX TPI");
    EXPECT_EQ(tpi->GetHardwareId(), 1024);
    EXPECT_EQ(GetHardwareByName("morvex updi").Id, 256);
}

TEST_F(HardwareTest, ProgressGoesToTheEventWhenOneIsSet) {
    TKindA programmer;
    programmer.DoProgress(1, 7);
    std::vector<std::pair<int, int>> seen;
    programmer.SetOnProgress([&seen](int position, int total) { seen.emplace_back(position, total); });
    programmer.DoProgress(3, 7);
    programmer.DoProgress(-1, -1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 7}, {-1, -1}}));
    programmer.SetOnProgress([](int, int) { throw EAbortOp("Operation Aborted"); });
    EXPECT_THROW(programmer.DoProgress(1, 2), EAbortOp);
}

TEST_F(HardwareTest, OperationsAKindLacksRaiseWithTheKindsName) {
    auto programmer = CreateHardware(0);
    THexList image;
    std::string text;
    const std::function<void()> calls[] = {
        [&] { programmer->ProgramFlash(image); },   [&] { programmer->ReadSignature(text); },
        [&] { programmer->ReadLockBits(); },        [&] { programmer->OpenProgrammer(); },
        [&] { programmer->SetSlowTarget(true); },   [&] { programmer->CheckTargetVoltage(); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EISPException& e) {
            EXPECT_NE(e.Message().find("is not available for this programmer"), std::string::npos);
            EXPECT_EQ(e.Detail, "MORVEX ISP");
        }
    }
}

}  // namespace
}  // namespace telvari

namespace telvari {
namespace {

TEST(ProgrammerKinds, FiveKindsInSelectorOrderWithTheirDrivers) {
    ResetHardwareRegistry();
    RegisterProgrammerKinds();
    const struct {
        const char* name;
        std::uint16_t mask;
        bool visible;
        bool information;
    } expected[] = {{"MORVEX ISP", ModeIsp, true, true},
                    {"MORVEX UPDI", ModeUpdi, true, true},
                    {"MORVEX TPI", ModeTpi, true, true},
                    {"MORVEX JTAG", ModeJtag, true, true},
                    {"UPDATER", ModeUpdater, false, false}};
    ASSERT_EQ(HardwareRegistry().LastIndex(), 4);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        const THardware kind = GetHardware(i);
        EXPECT_EQ(kind.Name, expected[i].name);
        EXPECT_EQ(HardwareId(i), expected[i].mask);
        EXPECT_EQ(kind.Visible, expected[i].visible);
        const std::unique_ptr<TISPProgrammer> programmer = CreateHardware(i);
        EXPECT_EQ(programmer->HardwareName, expected[i].name);
        EXPECT_EQ(programmer->GetHardwareId(), expected[i].mask);
        EXPECT_EQ(programmer->HasInformation, expected[i].information);
    }
    ResetHardwareRegistry();
}

}  // namespace
}  // namespace telvari
