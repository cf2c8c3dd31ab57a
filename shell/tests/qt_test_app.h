/*
 * Registers a gtest global environment that creates one QApplication before the first test and
 * destroys it after the last. It selects the offscreen platform unless one is already set, and
 * puts QStandardPaths into test mode.
 */
#pragma once

// A QApplication for widget tests on the offscreen platform, created once
// before the first test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <clocale>
#include <memory>

class QtTestApp : public ::testing::Environment {
  public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        QStandardPaths::setTestModeEnabled(true);
        // Static because QApplication keeps references to argc and argv for its whole lifetime.
        static int argc = 1;
        static char name[] = "zavo-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        // Restores the C numeric locale after QApplication is built, so number formatting and
        // parsing use a decimal point.
        std::setlocale(LC_NUMERIC, "C");
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

// Runs during static initialisation, so including the header registers the environment; inline
// keeps one instance across translation units.
inline ::testing::Environment* const kQtTestApp =
    ::testing::AddGlobalTestEnvironment(new QtTestApp);
