// A gtest assertion for two long texts: says where they part instead of printing both.
#pragma once

#include <gtest/gtest.h>
#include <string>

inline ::testing::AssertionResult SameText(const std::string& want, const std::string& got)
{
    if (want == got)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i])
        ++i;
    return ::testing::AssertionFailure() << "want " << want.size() << " bytes, got " << got.size()
                                         << ", first difference at " << i;
}
