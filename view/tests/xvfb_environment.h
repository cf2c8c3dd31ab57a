// Starts a private Xvfb for a GL test program and points DISPLAY at it; the
// QApplication is created once the display exists.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

class XvfbEnvironment : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    int pid_ = -1;
    std::unique_ptr<QApplication> app_;
};
