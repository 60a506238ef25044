// A fresh private machine made current for one test, its clock frozen at a known time.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "pc/clock.h"
#include "pc/machine.h"

namespace pc {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine = Machine::CreatePrivate();
    ASSERT_TRUE(machine);
    SetCurrentMachine(machine.get());
    SetClock(LocalTime{2024, 3, 15, 12, 0, 0, 0, 5}, true);
  }
  void TearDown() override { SetCurrentMachine(nullptr); }

  std::unique_ptr<Machine> machine;
};

}  // namespace pc
