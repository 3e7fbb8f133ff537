// The fixture of the host-level tests: loads one plug-in from dist/ before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "plugin_library.h"
#include "support/plugin_path.h"

namespace tqtest {

// A test stops at once, with the loader's reason, when the plug-in cannot be loaded. A derived
// fixture with more to set up calls PluginFixture::SetUp first and returns on a fatal failure.
class PluginFixture : public ::testing::Test {
protected:
    explicit PluginFixture(std::string file) : file_(std::move(file)) {}

    void SetUp() override {
        std::string error;
        library = loadPlugin(file_, error);
        ASSERT_TRUE(library) << file_ << ": " << error;
    }

    std::unique_ptr<refhost::PluginLibrary> library;

private:
    std::string file_;
};

}  // namespace tqtest
