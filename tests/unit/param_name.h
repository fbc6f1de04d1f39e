#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a parameterised test by its `name` member.
struct ByName {
  template <class P> std::string operator()(const testing::TestParamInfo<P>& param) const {
    return param.param.name;
  }
};
