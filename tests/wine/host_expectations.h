// GoogleTest helpers shared by the end-to-end tests: a fixture that loads a
// fresh module for every test and checks after every test that the module
// released each heap block exactly once, and expectations on message boxes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_host.h"

namespace test_host {

constexpr char kFailureText[] = "error executing dll function";

inline void ExpectFailureBox(const TestHost& host) {
    ASSERT_EQ(host.Boxes.size(), 1u);
    const BoxRecord& box = host.Boxes[0];
    EXPECT_EQ(box.Owner, nullptr);
    EXPECT_EQ(box.Text, kFailureText);
    EXPECT_TRUE(box.NullCaption);
    EXPECT_EQ(box.Flags, static_cast<UINT>(MB_OK));
}

inline void ExpectBox(const TestHost& host, const std::string& text, const char* caption, UINT flags) {
    ASSERT_EQ(host.Boxes.size(), 1u);
    const BoxRecord& box = host.Boxes[0];
    EXPECT_EQ(box.Owner, nullptr);
    EXPECT_EQ(box.Text, text);
    EXPECT_FALSE(box.NullCaption);
    EXPECT_EQ(box.Caption, caption);
    EXPECT_EQ(box.Flags, flags);
}

// After every test: every array the host handed over and every block the
// module allocated was released exactly once, and the dialog never had to be
// closed by the driver.
inline void ExpectCleanEnding(const TestHost& host) {
    std::string why;
    EXPECT_TRUE(host.AllBlocksReleasedOnce(&why)) << why;
    EXPECT_EQ(host.DialogsLeftOpen, 0) << "a dialog was still open when its script ran out";
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Loaded()) << host.LoadError();
        ASSERT_TRUE(host.LoadError().empty()) << host.LoadError();
    }
    void TearDown() override { ExpectCleanEnding(host); }

    TestHost host;
};

}  // namespace test_host
