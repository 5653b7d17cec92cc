#include <gtest/gtest.h>

#include <QApplication>

namespace {

// The form tests need one application object for the whole run, created before
// the first widget and kept until the process ends.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // No test may open a window on a real display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QApplication::instance() == nullptr) app_ = new QApplication(argc_, argv_);
    }

private:
    int argc_ = 1;
    char name_[16] = "test_fuses";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
