#include "RecordJson.h"

#include <gtest/gtest.h>

TEST(RecordJson, Placeholder) {}
